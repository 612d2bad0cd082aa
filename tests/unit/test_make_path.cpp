// The directories on an entry's path: made through imagehlp where it can be
// loaded, and one by one where it cannot, with the same outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#if !defined(_WIN32)
#  include <unistd.h>
#  include "platform/posix/standin.h"
#endif

#include "platform/platform.h"
#include "runtime/make_path.h"
#include "support/scratch_dir.h"

namespace {
namespace fs = std::filesystem;

class MakePath : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    root_ = MakeScratchDirectory("make_path");
    std::ofstream(root_ / "file") << "in the way";
    base_ = root_.string() + "\\";
  }
  void TearDown() override {
    RemoveScratchDirectory(root_);
#if !defined(_WIN32)
    StandinHideLibrary("");
#endif
    ForgetPathLibrary();
  }
  int Make(const std::string& rest) {
    std::string path = base_ + rest;
    return GetParam() ? MakeSurePathExists(path.c_str()) : CreatePathDirectories(path.c_str());
  }
  fs::path root_;
  std::string base_;
};

TEST_P(MakePath, CreatesEveryDirectoryUpToTheLastSeparator) {
  EXPECT_NE(Make("a\\b\\c\\"), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "c"));
  EXPECT_NE(Make("d\\e\\name.txt"), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "d" / "e"));
  EXPECT_FALSE(fs::exists(root_ / "d" / "e" / "name.txt")) << "behind the last '\\': not made";
  EXPECT_NE(Make("a\\b\\c\\"), 0) << "existing directories are fine";
#if defined(_WIN32)
  // imagehlp splits at '\' alone; the names it gets have no '/' left.
  if (GetParam() == 0)
#endif
  {
    EXPECT_NE(Make("f/g/"), 0) << "'/' separates too";
    EXPECT_TRUE(fs::is_directory(root_ / "f" / "g"));
  }
  EXPECT_NE(Make(""), 0) << "the base itself exists";
}

TEST_P(MakePath, AFileInTheWayFails) {
  EXPECT_EQ(Make("file\\sub\\"), 0);
  EXPECT_TRUE(fs::is_regular_file(root_ / "file"));
}

#if defined(_WIN32)
// In code page 932 表, 能 and ソ end with the byte 0x5C, which separates
// nothing: no directory is made of what stands before it (imagehlp, which
// splits there, would make ソ of ソフト).
TEST_P(MakePath, DoubleByteCodePage) {
  ASSERT_EQ(GetACP(), 932u) << "runs in the Japanese locale";
  for (const char* dirs : {"\x95\\\\\x94\\\\sub", "\x83\\\x83t\x83g\\sub"}) {
    EXPECT_NE(Make(std::string(dirs) + "\\"), 0);
    std::string made = base_ + dirs;
    DWORD a = GetFileAttributesA(made.c_str());
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES) << made;
    EXPECT_NE(a & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(root_)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3u) << "the file in the way, and 表 and ソフト alone beside it";
}
#endif

#if !defined(_WIN32)
// Where imagehlp cannot be loaded, MakeSurePathExists falls back.
TEST_P(MakePath, WithoutImagehlp) {
  StandinHideLibrary("imagehlp.dll");
  ForgetPathLibrary();
  EXPECT_NE(Make("h\\i\\"), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "h" / "i"));
  EXPECT_EQ(Make("file\\x\\"), 0);
}
#endif

INSTANTIATE_TEST_SUITE_P(Ways, MakePath, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int>& i) {
                           return i.param ? std::string("Imagehlp") : std::string("OneByOne");
                         });

}  // namespace
