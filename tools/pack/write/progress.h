// The progress line: shown on a terminal once packing takes more than a
// moment, never when standard error goes to a file or a pipe.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace pack {

class Progress {
 public:
  Progress(uint64_t totalBytes, size_t totalEntries);
  ~Progress();
  void AddBytes(uint64_t bytes);
  void EntryDone();
  // Clears the line (if one was shown).
  void Finish();

 private:
  void Show(bool force);

  bool enabled_;
  bool shown_ = false;
  uint64_t totalBytes_, doneBytes_ = 0;
  size_t totalEntries_, doneEntries_ = 0;
  uint64_t started_, lastShown_ = 0;
  size_t lastWidth_ = 0;
};

}  // namespace pack
