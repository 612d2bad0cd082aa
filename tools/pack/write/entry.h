// One entry of the package archive, from its input to the bytes of its name.
#pragma once
#include <stdint.h>

#include <string>

#include "tools/pack/host/input_file.h"

namespace pack {

struct Entry {
  std::string name;      // UTF-8, '/' between components; a directory ends with '/'
  std::string zipName;   // the same in the OEM code page, or UTF-8: what the archive stores
  bool utf8Name = false; // zipName is UTF-8 (flag bit 11)
  // What made a generated entry (ProgStart.name: the option), for
  // messages; an entry with a source is told by its path (DisplayOf).
  std::string origin;
  // The file to read (or the empty directory), in its native form; empty
  // for generated content. Not an fs::path, which keeps a list of its
  // components: for a tree of small files, making, moving and freeing
  // those cost the walk, the sort and the end of the run more than their
  // data.
  fs::path::string_type source;
  FileStamp stamp;       // the file as it was found: it must be so to the end of its reading
  std::string content;   // generated content (ProgStart.name)
  bool directory = false;
  uint64_t size = 0;
  uint32_t dosDateTime = 0;
  uint32_t attributes = 0;
};

// The input an entry comes from, for messages: its path, escaped as
// DisplayPath does, or what made it. Made only when a message needs it.
inline std::string DisplayOf(const Entry& e) { return e.source.empty() ? e.origin : DisplayPath(fs::path(e.source)); }

}  // namespace pack
