// ============================================================================
// The output against what the packer was given. Every comparison is by
// file identity, so that "./stub.exe", "dir/../stub.exe", "STUB.EXE" on
// Windows, a symbolic link or a hard link all count as the stub.
//
// An output inside an input directory is refused whether or not it exists
// yet. Existing, it is a file being packed that packing would replace; not
// yet existing, this packing would leave it out (it is written last), but
// the next one would meet it inside what it packs: the same command would
// succeed once and fail after. Refused every time, it behaves the same
// every time.
// ============================================================================
#include "tools/pack/write/output_path.h"

#include "tools/pack/host/failure.h"
#include "tools/pack/host/real_path.h"

namespace pack {

namespace {

struct Given {
  fs::path path;
  FileFacts facts;
};

[[noreturn]] void Refuse(const fs::path& output, const std::string& reason) {
  Fail(DisplayPath(output), reason);
}

// The directory the output goes into, links followed.
fs::path OutputDirectory(const fs::path& output) {
  fs::path parent = output.parent_path();
  if (parent.empty()) parent = ".";
  std::string error;
  FileFacts facts = ReadFileFactsAndIdentity(parent, &error);
  if (facts.kind == FileKind::kMissing)
    Refuse(output, "cannot be created: its directory " + DisplayPath(parent) + " " +
                       (error.empty() ? "does not exist" : error));
  if (facts.kind != FileKind::kDirectory)
    Refuse(output, "cannot be created: " + DisplayPath(parent) + " is not a directory");
  fs::path resolved;
  if (!ResolvePath(parent, &resolved, &error))
    Refuse(output, "cannot be created: its directory " + DisplayPath(parent) + " " + error);
  return resolved;
}

}  // namespace

fs::path CheckOutput(const fs::path& output, const fs::path& stub, const FileIdentity& stubIdentity,
                     const std::vector<fs::path>& inputs) {
  fs::path target;
  std::string error;
  const FileFacts facts = ReadFileFactsAndIdentity(output, &error);
  if (facts.kind == FileKind::kMissing && !error.empty()) Refuse(output, error);
  // Looked at, never opened: a FIFO would keep the packer waiting.
  if (facts.kind == FileKind::kOther)
    Refuse(output, "is " + facts.otherKind + "; the packed file replaces only a regular file");

  fs::path directory;
  if (facts.kind == FileKind::kMissing) {
    directory = OutputDirectory(output);
    target = output;
  } else {
    if (!ResolvePath(output, &target, &error)) Refuse(output, error);
    directory = target.parent_path();
  }

  std::vector<Given> given;
  FileFacts stubFacts;
  stubFacts.kind = FileKind::kFile;
  stubFacts.identity = stubIdentity;
  given.push_back({stub, stubFacts});
  for (const fs::path& input : inputs) given.push_back({input, ReadFileFactsAndIdentity(input, &error)});
  for (size_t i = 0; i < given.size(); ++i) {
    if (!SameFile(facts.identity, given[i].facts.identity)) continue;
    if (i == 0) Refuse(output, "is the stub " + DisplayPath(stub) + "; write the packed file to another name");
    Refuse(output, std::string("is the input ") + (facts.kind == FileKind::kDirectory ? "directory " : "") +
                       DisplayPath(given[i].path) + "; write the packed file outside what is packed");
  }
  // Up from the output's own directory, links resolved: each directory on
  // the way against every input directory.
  for (fs::path d = directory;; d = d.parent_path()) {
    const FileFacts here = ReadFileFactsAndIdentity(d, &error);
    for (size_t i = 1; i < given.size(); ++i)
      if (given[i].facts.kind == FileKind::kDirectory && SameFile(here.identity, given[i].facts.identity))
        Refuse(output, "lies inside the input directory " + DisplayPath(given[i].path) +
                           "; write the packed file outside what is packed");
    if (d.parent_path() == d || d.parent_path().empty()) break;
  }
  if (facts.kind == FileKind::kDirectory) Refuse(output, "is a directory");
  return target;
}

}  // namespace pack
