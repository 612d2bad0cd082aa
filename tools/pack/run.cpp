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
#include "zip_writer.h"

namespace pack {

namespace {

const char kProgram[] = "zipstub-pack";

int UsageError(const std::string& message) {
  WriteStderr(std::string(kProgram) + ": " + message + " (see " + kProgram + " --help)\n");
  return 2;
}

// Removes the temporary file on every way out.
struct Temporaries {
  fs::path output;
  ~Temporaries() {
    std::error_code ec;
    if (!output.empty()) fs::remove(output, ec);
  }
};

void Pack(const Options& options) {
  const fs::path stub = PathFromArgument(options.stub);
  const fs::path output = PathFromArgument(options.output);

  std::string error;
  FileFacts stubFacts = ReadFileFacts(stub, &error);
  if (stubFacts.kind == FileKind::kMissing)
    Fail(DisplayPath(stub), error.empty() ? "no such file" : error);
  if (stubFacts.kind != FileKind::kFile) Fail(DisplayPath(stub), "the stub is not a file");
  if (stubFacts.size == 0) Fail(DisplayPath(stub), "the stub is empty");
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
  temp.output = output.parent_path() / base;
  temp.output += ".out";

  ArchiveSettings settings;
  settings.store = options.store;
  settings.workers = options.jobs;
  settings.maxBytes = kMaxPackedBytes - kTrailerBytes - stubFacts.size;
  settings.outputName = DisplayPath(output);
  WritePackedFile(stub, stubFacts.size, entries, settings, temp.output, output);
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
