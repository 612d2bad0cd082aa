#include "tools/pack/run.h"

#include <algorithm>
#include <exception>

#include "platform/posix/standin_codepage_tables.h"
#include "tools/pack/host/failure.h"
#include "tools/pack/host/held_file.h"
#include "tools/pack/host/host.h"
#include "tools/pack/options.h"
#include "tools/pack/rules/entry_names.h"
#include "tools/pack/text/printable.h"
#include "tools/pack/view/view_modes.h"
#include "tools/pack/write/compress_pool.h"
#include "tools/pack/write/inputs.h"
#include "tools/pack/write/output_path.h"
#include "tools/pack/write/packed_file.h"
#include "tools/pack/write/plan.h"
#include "tools/pack/write/stub_check.h"
#include "tools/pack/write/stub_copy.h"
#include "tools/pack/write/stub_search.h"
#include "tools/pack/write/zip_writer.h"

namespace pack {

namespace {

const char kProgram[] = "zipstub-pack";

int UsageError(const std::string& message) {
  WriteStderr(std::string(kProgram) + ": " + Printable(message) + " (see " + kProgram + " --help)\n");
  return 2;
}

void Pack(const Options& options) {
  const fs::path output = PathFromArgument(options.output);

  // Held open from its check to the end of the copy: what is checked is
  // what the packed file carries.
  HeldFile stub(StubToUse(options), "stub");
  const StubFacts stubFacts = CheckStub(stub);
  // The stub as the packed file carries it: as built, or rebuilt with the
  // user's icon and version resource.
  uint64_t stubSize = stubFacts.size;
  std::vector<unsigned char> stubCopy;
  if (ChangesStub(options)) {
    stubCopy = RewrittenStub(stub, options);
    stubSize = stubCopy.size();
    CheckStubLeavesRoom(stub.path(), stubSize);
  }
  std::vector<fs::path> inputs;
  for (const std::string& a : options.inputs) inputs.push_back(PathFromArgument(a));
  // Before anything is written: the output harms nothing it was given.
  const fs::path target = CheckOutput(output, stub.path(), stub.identity(), inputs);

  // The inputs are walked and planned on as many threads as they are
  // compressed on.
  const unsigned threads = options.jobs ? options.jobs : DefaultWorkers();
  // Never freed: the process ends when packing does, and takes their memory
  // back at once, where freeing the names of 50,000 small files took 8 ms
  // even on all threads.
  std::vector<Entry>& entries = *new std::vector<Entry>;
  CollectInputs(inputs, target, threads, &entries);
  PlanPackage(options, RulesFor(stubFacts.image.kind, options.oemCodePage), threads, &entries);

  ArchiveSettings settings;
  settings.effort = options.store ? Effort::kStore : options.best ? Effort::kBest : Effort::kDefault;
  settings.workers = threads;
  settings.outputName = DisplayPath(output);
  WritePackedFile(stub, stubSize, entries, settings, target, ChangesStub(options) ? &stubCopy : nullptr);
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
  const std::vector<unsigned> known = KnownOemCodePages();
  if (std::find(known.begin(), known.end(), options.oemCodePage) == known.end()) {
    std::string list;
    for (unsigned page : known) list += (list.empty() ? "" : ", ") + std::to_string(page);
    return UsageError("code page " + std::to_string(options.oemCodePage) +
                      " is no OEM code page that the packer knows; it takes " + list);
  }
  // The single-byte ones are in the measured tables; the double-byte ones
  // come from the host's converter.
  if (!StandinUnicodeTableOf(options.oemCodePage) && !CodePageAvailable(options.oemCodePage))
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
    // One line whatever a name holds: the names in it are escaped already,
    // and so is anything a system message quoted from a path.
    WriteStderr(std::string(kProgram) + ": error: " + PrintableLine(f.message) + "\n");
  } catch (const std::exception& e) {
    WriteStderr(std::string(kProgram) + ": error: " + Printable(subject) + ": " + PrintableLine(e.what()) + "\n");
  }
  return 1;
}

}  // namespace pack
