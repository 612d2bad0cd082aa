#include "run.h"

#include <exception>
#include <system_error>

#include "failure.h"
#include "host.h"
#include "view_modes.h"
#include "inputs.h"
#include "limits.h"
#include "options.h"
#include "packed_file.h"
#include "plan.h"
#include "stub_copy.h"
#include "stub_search.h"
#include "zip_writer.h"

namespace pack {

namespace {

const char kProgram[] = "zipstub-pack";

int UsageError(const std::string& message) {
  WriteStderr(std::string(kProgram) + ": " + message + " (see " + kProgram + " --help)\n");
  return 2;
}

// Removes the temporary files on every way out.
struct Temporaries {
  fs::path archive, output;
  ~Temporaries() {
    std::error_code ec;
    if (!archive.empty()) fs::remove(archive, ec);
    if (!output.empty()) fs::remove(output, ec);
  }
};

void Pack(const Options& options) {
  const fs::path stub = StubToUse(options);
  const fs::path output = PathFromArgument(options.output);

  std::string error;
  FileFacts stubFacts = ReadFileFacts(stub, &error);
  if (stubFacts.kind == FileKind::kMissing)
    Fail(DisplayPath(stub), error.empty() ? "no such file" : error);
  if (stubFacts.kind != FileKind::kFile) Fail(DisplayPath(stub), "the stub is not a file");
  if (stubFacts.size == 0) Fail(DisplayPath(stub), "the stub is empty");
  std::vector<unsigned char> stubCopy;
  if (ChangesStub(options)) {
    stubCopy = RewrittenStub(stub, options);
    stubFacts.size = stubCopy.size();
  }
  if (stubFacts.size + kEndRecordBytes + kTrailerBytes > kMaxPackedBytes)
    Fail(DisplayPath(stub), "the stub leaves no room below 2 GiB, the most the launcher can read");
  FileFacts outFacts = ReadFileFacts(output, &error);
  if (outFacts.kind == FileKind::kDirectory) Fail(DisplayPath(output), "is a directory");

  std::vector<fs::path> inputs;
  for (const std::string& a : options.inputs) inputs.push_back(PathFromArgument(a));
  std::vector<Entry> entries;
  CollectInputs(inputs, output, &entries);
  PlanPackage(options, &entries);

  // Beside the output: the same file system, so that the rename is atomic.
  Temporaries temp;
  fs::path base = ".";
  base += output.filename();
  base += ".zipstub-" + std::to_string(ProcessId());
  temp.archive = output.parent_path() / base;
  temp.archive += ".zip";
  temp.output = output.parent_path() / base;
  temp.output += ".out";

  ArchiveSettings settings;
  settings.store = options.store;
  settings.maxBytes = kMaxPackedBytes - kTrailerBytes - stubFacts.size;
  settings.outputName = DisplayPath(output);
  WriteArchive(entries, temp.archive, settings);
  WritePackedFile(stub, stubFacts.size, temp.archive, temp.output, output,
                  ChangesStub(options) ? &stubCopy : nullptr);
  temp.output.clear();  // renamed: it is the output now
}

}  // namespace

int RunPacker(const std::vector<std::string>& args) {
  HostStartup();
  Options options;
  std::string error;
  switch (ParseOptions(args, &options, &error)) {
    case ParseResult::kHelp:
      WriteStdout(UsageText());
      return 0;
    case ParseResult::kUsageError:
      return UsageError(error);
    case ParseResult::kRun:
      break;
  }
  if (!CodePageAvailable(options.oemCodePage))
    return UsageError("code page " + std::to_string(options.oemCodePage) + " is not available here");
  const std::string& subject = options.mode == Mode::kPack ? options.output : options.inputs[0];
  try {
    switch (options.mode) {
      case Mode::kList: return ListPackage(options);
      case Mode::kVerify: return VerifyPackage(options);
      case Mode::kExtract: return ExtractPackage(options);
      case Mode::kPack: break;
    }
    Pack(options);
    return 0;
  } catch (const Failure& f) {
    WriteStderr(std::string(kProgram) + ": error: " + f.message + "\n");
  } catch (const std::exception& e) {
    WriteStderr(std::string(kProgram) + ": error: " + subject + ": " + e.what() + "\n");
  }
  return 1;
}

}  // namespace pack
