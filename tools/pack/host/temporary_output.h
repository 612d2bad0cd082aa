// The packed file while it is written. Users pack as root in shared
// directories such as /tmp, where anyone may have put anything at any
// name, and they stop the packer with Ctrl+C:
//
// - It is a new file in the output's directory under a random name
//   (host/temporary_name.h), created exclusively and never through a link
//   (O_CREAT|O_EXCL|O_NOFOLLOW on POSIX, CREATE_NEW on Windows), so that
//   nothing planted there is written into, chmodded or handed back.
// - It is held for the whole packing (a lock on POSIX, a handle that
//   shares no writing on Windows), so that no other packer can take it for
//   a leftover.
// - It is removed on every way out but the rename over the output: a
//   failure, SIGINT, SIGTERM or SIGHUP on POSIX (a signal that was ignored
//   when the packer started stays ignored), Ctrl+C, Ctrl+Break or the
//   console closing on Windows.
// - What a packer that could not clean up (SIGKILL, a crash, the power)
//   left is removed by the next packing of the same output: a file of the
//   temporary's form for that output that is a regular file of one link,
//   owned by this user, and held by no live process. Anything else under
//   such a name (another user's file, a link, a directory, a FIFO, a file a
//   live packer holds) is left alone.
#pragma once
#include <stdio.h>

#include <memory>
#include <string>

#include "tools/pack/host/host.h"

namespace pack {

class TemporaryOutput {
 public:
  TemporaryOutput();
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  // Removes the file unless it was committed.
  ~TemporaryOutput();

  // Removes the leftovers of packers of the same output that were killed,
  // then creates the temporary beside target (the file to replace, links
  // already followed). Throws Failure naming display.
  void Create(const fs::path& target, const std::string& display);
  // The file to write; buffered as the caller sets it up.
  FILE* file() const;
  // Flushes it, gives it its permissions, renames it over the target and
  // closes it. POSIX: the permission bits of the file it replaces when that
  // is this user's own regular file, else those of a new file (0666 less
  // the umask); runnable too, by whoever may read it, when runnable is set
  // (a stub that is a program). The owner is the user who packs: never the
  // owner of the file it replaces. Throws Failure naming display.
  void Commit(bool runnable);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace pack
