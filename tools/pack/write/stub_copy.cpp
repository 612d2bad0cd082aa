#include "tools/pack/write/stub_copy.h"

#include <string>

#include "tools/pack/host/failure.h"
#include "tools/pack/image/stub_rewrite.h"
#include "tools/pack/text/thousands.h"

namespace pack {

namespace {

// Stubs are tens of kilobytes; the copy is made in memory.
constexpr uint64_t kMaxRewrittenStubBytes = 256u << 20;

// The whole file, refused past limit before anything is read.
std::vector<unsigned char> ReadWhole(HeldFile& file, uint64_t limit, const char* what) {
  if (file.size() > limit)
    Fail(file.name(), "is " + Thousands(file.size()) + " bytes, more than the " + std::to_string(limit >> 20) +
                          " MiB " + WithArticle(what) + " may have");
  return file.ReadWhole();
}

}  // namespace

bool ChangesStub(const Options& options) { return !options.icon.empty() || options.version.any(); }

std::vector<unsigned char> RewrittenStub(HeldFile& stub, const Options& options) {
  const std::vector<unsigned char> bytes = ReadWhole(stub, kMaxRewrittenStubBytes, "stub");
  const char* option = !options.icon.empty() ? "--icon"
                       : options.version.strings.empty() ? "--file-version" : "--version-string";
  if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F')
    Fail(stub.name(), std::string("is an ELF program (the Linux launcher), which has no icon or version "
                                        "resource for ") + option + ": that takes the Windows stub");
  StubEdits edits;
  edits.version = options.version;
  std::vector<unsigned char> iconFile;  // the images are views of it
  if (!options.icon.empty()) {
    // Read whole at once, so held only for that read.
    HeldFile icon(PathFromArgument(options.icon), "icon file");
    iconFile = ReadWhole(icon, kMaxIconFileBytes, "icon file");
    icon.CheckUnchanged();
    std::string problem;
    if (!ReadIconFile(SpanOf(iconFile), &edits.icon, &problem)) Fail(icon.name(), problem);
    edits.hasIcon = true;
  }
  std::vector<unsigned char> copy;
  std::string problem;
  if (!RewriteStub(bytes, edits, &copy, &problem)) Fail(stub.name(), "the stub " + problem);
  return copy;
}

}  // namespace pack
