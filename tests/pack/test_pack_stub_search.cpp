// Where a packer without --stub looks for its stub, for the layouts it is
// found in: an install prefix, this tree's builds, and places that are
// neither. Both builds; the packer's own path is given, not looked up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pack/write/stub_search.h"

namespace pack {
namespace {

TEST(PackStubSearch, PlacesForEachLayout) {
  struct Case { const char* packer; std::vector<const char*> places; } cases[] = {
      // Installed: the stub in share/zipstub beside bin/.
      {"/usr/bin/zipstub-pack", {"/usr/share/zipstub/launcher.exe"}},
      {"/opt/zs/bin/zipstub-pack.exe", {"/opt/zs/share/zipstub/launcher.exe"}},
      // This tree: any preset's packer takes the Windows build's stub; the
      // Windows packer finds it in its own directory.
      {"/src/zs/build/host/bin/zipstub-pack",
       {"/src/zs/build/host/share/zipstub/launcher.exe", "/src/zs/build/win32/bin/launcher.exe"}},
      {"/src/zs/build/win32/bin/zipstub-pack.exe",
       {"/src/zs/build/win32/share/zipstub/launcher.exe", "/src/zs/build/win32/bin/launcher.exe"}},
      // Neither a build directory above bin/, nor bin/ itself: no tree.
      {"/home/u/builds/host/bin/zipstub-pack", {"/home/u/builds/host/share/zipstub/launcher.exe"}},
      {"/src/zs/build/host/zipstub-pack", {"/src/zs/build/share/zipstub/launcher.exe"}},
      {"/zipstub-pack", {"/share/zipstub/launcher.exe"}},
  };
  for (const Case& c : cases) {
    std::vector<fs::path> want(c.places.begin(), c.places.end());
    EXPECT_EQ(DefaultStubPlaces(fs::path(c.packer)), want) << c.packer;
  }
}

}  // namespace
}  // namespace pack
