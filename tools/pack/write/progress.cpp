#include "tools/pack/write/progress.h"

#include <string>

#include "tools/pack/host/host.h"

namespace pack {

namespace {
// Packing that ends sooner than this shows nothing at all.
constexpr uint64_t kQuietMilliseconds = 500;
constexpr uint64_t kRefreshMilliseconds = 100;
}  // namespace

Progress::Progress(uint64_t totalBytes, size_t totalEntries)
    : enabled_(StderrIsTerminal()),
      totalBytes_(totalBytes),
      totalEntries_(totalEntries),
      started_(MonotonicMilliseconds()) {}

Progress::~Progress() { Finish(); }

void Progress::AddBytes(uint64_t bytes) {
  doneBytes_ += bytes;
  Show(false);
}

void Progress::EntryDone() {
  ++doneEntries_;
  Show(false);
}

void Progress::Show(bool force) {
  if (!enabled_) return;
  uint64_t now = MonotonicMilliseconds();
  if (!force && (now - started_ < kQuietMilliseconds || now - lastShown_ < kRefreshMilliseconds)) return;
  lastShown_ = now;
  unsigned percent = totalBytes_ ? static_cast<unsigned>(doneBytes_ * 100 / totalBytes_) : 100;
  std::string line = "zipstub-pack: " + std::to_string(percent) + "% (" + std::to_string(doneEntries_) +
                     " of " + std::to_string(totalEntries_) + " entries)";
  std::string pad(lastWidth_ > line.size() ? lastWidth_ - line.size() : 0, ' ');
  lastWidth_ = line.size();
  WriteStderr("\r" + line + pad);
  shown_ = true;
}

void Progress::Finish() {
  if (!shown_) return;
  // Spaces rather than an escape sequence: old Windows consoles know none.
  WriteStderr("\r" + std::string(lastWidth_, ' ') + "\r");
  shown_ = false;
}

}  // namespace pack
