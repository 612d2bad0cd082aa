#include "tools/pack/write/stub_search.h"

#include <string>

#include "tools/pack/host/failure.h"
#include "tools/pack/host/own_path.h"

namespace pack {

std::vector<fs::path> DefaultStubPlaces(const fs::path& packer) {
  const fs::path bin = packer.parent_path();
  const fs::path prefix = bin.parent_path();
  std::vector<fs::path> places{prefix / "share" / "zipstub" / "launcher.exe"};
  // Only a build tree's own layout, so that an installed packer never
  // reaches for a stub two levels above its prefix.
  const fs::path buildDir = prefix.parent_path();
  if (bin.filename() == "bin" && buildDir.filename() == "build")
    places.push_back(buildDir / "win32" / "bin" / "launcher.exe");
  return places;
}

fs::path StubToUse(const Options& options) {
  if (!options.stub.empty()) return PathFromArgument(options.stub);
  fs::path packer;
  std::string error;
  if (!OwnExecutablePath(&packer, &error))
    Fail("no --stub given", "cannot tell where the packer lies to look for its stub (" + error + ")");
  const std::vector<fs::path> places = DefaultStubPlaces(packer);
  std::string looked;
  for (const fs::path& place : places) {
    // Taken once anything is there: a stub that cannot be read is reported
    // by its own path rather than passed over for another one.
    std::string placeError;
    if (ReadFileFacts(place, &placeError).kind != FileKind::kMissing || !placeError.empty()) return place;
    looked += (looked.empty() ? "" : " or ") + DisplayPath(place);
  }
  Fail("no --stub given", "no stub at " + looked);
}

}  // namespace pack
