// --verify: whether the launcher runs the packed file exactly as packed.
// One line per problem (exit 1), warnings beside them, or one line that
// says it holds.
#include "tools/pack/host/byte_file.h"
#include "tools/pack/text/printable.h"
#include "tools/pack/view/package_view.h"
#include "tools/pack/view/view_modes.h"

namespace pack {

int VerifyPackage(const Options& options) {
  ByteFile file(PathFromArgument(options.inputs[0]));
  PackageView v = ViewPackage(file, options.oemCodePage, true);
  std::string out;
  // One line each, whatever the package's names hold.
  for (const std::string& p : v.problems) out += file.name() + ": " + PrintableLine(p) + "\n";
  for (const std::string& w : v.warnings) out += file.name() + ": warning: " + PrintableLine(w) + "\n";
  if (v.problems.empty())
    out += file.name() + ": the launcher runs it as packed: " + Thousands(v.entries.size()) + " entries, " +
           "starting " + Printable(v.start.program) + (v.signature.behindArchive ? "; signed" : "") + "\n";
  WriteStdout(out);
  return v.problems.empty() ? 0 : 1;
}

}  // namespace pack
