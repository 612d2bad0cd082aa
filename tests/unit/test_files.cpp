// The file layer over real files: line splitting, the numbered and
// unnumbered files, truncation, buffered writes of every size and the close
// that tells whether everything reached the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <unistd.h>
#endif

#include "platform/platform.h"
#include "runtime/files.h"
#include "support/scratch_dir.h"

namespace {
namespace fs = std::filesystem;

class Files : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchDirectory("files");
    InitFileTable();
  }
  void TearDown() override {
    CloseAllFiles();
    RemoveScratchDirectory(dir_);
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

std::string Str(const String& s) { return std::string(s.c_str(), s.length()); }

// ---- Lines -------------------------------------------------------------------------

struct LineCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;  // then the empty string for ever
};

TEST_F(Files, LinesEndAtLfCrLfCrNulAndTheEnd) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string longLine(10000, 'x');
  const std::string fill4095(4095, 'y');  // a CR as the last byte of the first refill
  const LineCase kCases[] = {
      {"bare name", "prog.exe", {"prog.exe"}},
      {"CR LF", "prog.exe\r\nsecond", {"prog.exe", "second"}},
      {"LF", "prog.exe\nsecond", {"prog.exe", "second"}},
      {"lone CR", "prog.exe\rsecond", {"prog.exe", "second"}},
      {"CR at the end", "prog.exe\r", {"prog.exe"}},
      {"empty file", "", {}},
      {"A CR B", "A\rB", {"A", "B"}},
      {"A CR LF B", "A\r\nB", {"A", "B"}},
      {"A LF LF B", "A\n\nB", {"A", "", "B"}},
      {"A LF CR B", "A\n\rB", {"A", "", "B"}},
      {"CR CR", "A\r\rB", {"A", "", "B"}},
      {"NUL ends a line", std::string("A\0B", 3), {"A", "B"}},
      {"CR then NUL", std::string("A\r\0B", 4), {"A", "", "B"}},
      {"byte-order mark kept", bom + "prog.exe\r\n", {bom + "prog.exe"}},
      {"spaces kept", " a b \r\n", {" a b "}},
      {"10,000 bytes", longLine + "\r\nB", {longLine, "B"}},
      {"CR LF across a refill", fill4095 + "\r\nB", {fill4095, "B"}},
      {"CR B across a refill", fill4095 + "\rB", {fill4095, "B"}},
      {"8-bit bytes as they are", "\xCF\xF0\xEE\xE3.exe", {"\xCF\xF0\xEE\xE3.exe"}},
  };
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string path = Put("lines.txt", c.content);
    ASSERT_NE(OpenFileForReading(2, path.c_str()), 0);
    for (const std::string& expected : c.lines) EXPECT_EQ(Str(ReadTextLine(2)), expected);
    EXPECT_EQ(Str(ReadTextLine(2)), "");
    EXPECT_EQ(Str(ReadTextLine(2)), "");
    EXPECT_NE(CloseFileObject(2), 0);
  }
}

TEST_F(Files, MissingFileOpensNothing) {
  EXPECT_EQ(OpenFileForReading(2, PathOf("missing.txt").c_str()), 0);
  EXPECT_EQ(Str(ReadTextLine(2)), "");
  EXPECT_EQ(CloseFileObject(2), 0);
  EXPECT_EQ(OpenFileForReading(kNewFile, PathOf("missing.txt").c_str()), 0);
  EXPECT_EQ(OpenFileForReading(2, dir_.string().c_str()), 0) << "a directory is no file";
}

// The old file must really be closed, not just forgotten.
TEST_F(Files, ReopeningANumberClosesTheOldFile) {
  std::string first = Put("first.txt", "one\r\n"), second = Put("second.txt", "two\r\n");
  ASSERT_NE(OpenFileForReading(2, first.c_str()), 0);
  ASSERT_NE(OpenFileForReading(2, second.c_str()), 0);
  EXPECT_EQ(Str(ReadTextLine(2)), "two");
#if defined(_WIN32)
  // Opened without FILE_SHARE_DELETE: an open file could not be deleted.
  EXPECT_NE(DeleteFileA(first.c_str()), 0);
  EXPECT_EQ(DeleteFileA(second.c_str()), 0) << "the second file is the open one";
#else
  // POSIX deletes open files, so count the descriptors instead.
  auto openFiles = [] {
    size_t n = 0;
    for (auto& e : fs::directory_iterator("/proc/self/fd")) (void)e, ++n;
    return n;
  };
  size_t before = openFiles();
  ASSERT_NE(OpenFileForReading(2, first.c_str()), 0);
  EXPECT_EQ(openFiles(), before);
#endif
  EXPECT_NE(CloseFileObject(2), 0);
  EXPECT_EQ(CloseFileObject(2), 0) << "closed twice";
}

TEST_F(Files, NumbersBeyondTheTableGrowIt) {
  for (FileId n : {15, 16, 40, 3}) {
    std::string path = PathOf("n" + std::to_string(n) + ".txt");
    ASSERT_NE(CreateOutputFile(n, path.c_str()), 0) << n;
    EXPECT_EQ(WriteFileBlock(n, "abc", 3), 3u);
  }
  CloseAllFiles();  // every slot in use is flushed and closed
  for (FileId n : {15, 16, 40, 3}) EXPECT_EQ(Get(PathOf("n" + std::to_string(n) + ".txt")), "abc");
  EXPECT_EQ(CreateOutputFile(-2, PathOf("neg.txt").c_str()), 0) << "no such number";
}

// ---- Writing -----------------------------------------------------------------------

// Fresh means the file was not there: one that CREATE_ALWAYS empties keeps
// the attributes it had, so extraction must still set the entry's.
TEST_F(Files, OnlyAFileThatWasNotThereIsFresh) {
  std::string path = PathOf("fresh.txt");
  int fresh = -1;
  intptr_t id = CreateOutputFile(kNewFile, path.c_str(), &fresh);
  ASSERT_NE(id, 0);
  EXPECT_EQ(fresh, 1) << "made anew";
  CloseFileObject(id);
  fresh = -1;
  id = CreateOutputFile(kNewFile, path.c_str(), &fresh);
  ASSERT_NE(id, 0);
  EXPECT_EQ(fresh, 0) << "there before, and emptied";
  CloseFileObject(id);
  fresh = -1;
  EXPECT_EQ(CreateOutputFile(kNewFile, PathOf("no/such/dir/x.txt").c_str(), &fresh), 0);
  EXPECT_EQ(fresh, 0) << "nothing was made";
}

TEST_F(Files, CreateEmptiesAnExistingFile) {
  std::string path = Put("old.txt", std::string(5000, 'o'));
  intptr_t id = CreateOutputFile(kNewFile, path.c_str());
  ASSERT_NE(id, 0);
  EXPECT_NE(id, kNewFile);
  EXPECT_TRUE(id < 0 || id > 1000) << "an unnumbered identifier is no slot number";
  EXPECT_EQ(Get(path), "") << "emptied at once";
  EXPECT_EQ(WriteFileBlock(id, "new", 3), 3u);
  EXPECT_NE(CloseFileObject(id), 0);
  EXPECT_EQ(Get(path), "new");
  EXPECT_EQ(CloseFileObject(id), 0) << "the object is gone";
  EXPECT_EQ(WriteFileBlock(id, "x", 1), 0u);
}

TEST_F(Files, BlocksOfTheExtractionAddUp) {
  std::string path = PathOf("blocks.bin");
  intptr_t id = CreateOutputFile(kNewFile, path.c_str());
  ASSERT_NE(id, 0);
  std::string big(102400, '\0'), tail(500, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<char>(i * 17 + 3);
  EXPECT_EQ(WriteFileBlock(id, big.data(), 102400), 102400u);
  EXPECT_EQ(WriteFileBlock(id, tail.data(), 500), 500u);
  EXPECT_NE(CloseFileObject(id), 0);
  EXPECT_EQ(Get(path), big + tail);
  EXPECT_EQ(fs::file_size(path), 102900u);
}

TEST_F(Files, NothingToWriteGivesZero) {
  std::string path = PathOf("empty.bin");
  intptr_t id = CreateOutputFile(kNewFile, path.c_str());
  ASSERT_NE(id, 0);
  EXPECT_EQ(WriteFileBlock(id, "abc", 0), 0u);
  EXPECT_EQ(WriteFileBlock(id, nullptr, 3), 0u);
  EXPECT_EQ(WriteFileBlock(12345, "abc", 3), 0u) << "no such file";
  EXPECT_NE(CloseFileObject(id), 0) << "nothing pending is no failure";
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(CloseFileObject(kNewFile), 0);
}

// Sizes around the buffer's edges: below, exactly filling, at and above
// 4096; every byte must land once and in order.
TEST_F(Files, EverySizeOfBlockLandsInOrder) {
  const uint32_t kSizes[] = {1, 4094, 1, 4096, 2, 4095, 1, 5000, 4095, 4097, 3, 102400, 1, 0, 7};
  std::string path = PathOf("sizes.bin"), expected;
  intptr_t id = CreateOutputFile(kNewFile, path.c_str());
  ASSERT_NE(id, 0);
  unsigned seed = 1;
  for (uint32_t n : kSizes) {
    std::string block(n, '\0');
    for (char& c : block) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    uint32_t taken = WriteFileBlock(id, block.data(), n);
    EXPECT_EQ(taken, n);
    expected += block;
  }
  EXPECT_NE(CloseFileObject(id), 0);
  EXPECT_EQ(Get(path), expected);
}

// Two files open at once, closed in an order other than their opening.
TEST_F(Files, UnnumberedFilesAreIndependent) {
  intptr_t ids[3];
  for (int i = 0; i < 3; ++i) {
    ids[i] = CreateOutputFile(kNewFile, PathOf("u" + std::to_string(i)).c_str());
    ASSERT_NE(ids[i], 0);
  }
  EXPECT_NE(ids[0], ids[1]);
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 3; ++i) WriteFileBlock(ids[i], std::to_string(i).c_str(), 1);
  EXPECT_NE(CloseFileObject(ids[1]), 0);
  EXPECT_NE(CloseFileObject(ids[0]), 0);
  EXPECT_EQ(WriteFileBlock(ids[2], "!", 1), 1u) << "the last one is still listed";
  CloseAllFiles();
  EXPECT_EQ(Get(PathOf("u0")), "000");
  EXPECT_EQ(Get(PathOf("u1")), "111");
  EXPECT_EQ(Get(PathOf("u2")), "222!");
}

// A read on a file being written writes out what is buffered first, and
// the write after it goes on where the file stands.
TEST_F(Files, ReadBetweenWritesKeepsEveryByte) {
  std::string path = PathOf("mixed.txt");
  intptr_t id = CreateOutputFile(kNewFile, path.c_str());
  ASSERT_NE(id, 0);
  WriteFileBlock(id, "abc", 3);
  EXPECT_EQ(Str(ReadTextLine(id)), "") << "at the end of the file";
  EXPECT_EQ(Get(path), "abc") << "flushed by the read";
  WriteFileBlock(id, "def", 3);
  EXPECT_NE(CloseFileObject(id), 0);
  EXPECT_EQ(Get(path), "abcdef");
}

// Windows refuses to create over a read-only file, and the stand-in follows
// it. Wine leaves the refusal to the host's file system, which lets root
// write where no write bit is set, so the case proves nothing there.
#if !defined(_WIN32)
TEST_F(Files, ReadOnlyFileIsNotCreatedOver) {
  std::string path = Put("ro.txt", "keep");
  ASSERT_NE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(CreateOutputFile(kNewFile, path.c_str()), 0);
  EXPECT_EQ(Get(path), "keep");
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A full disk, as /dev/full gives it; Windows has no such device to open.
TEST_F(Files, ShortWritesAreReported) {
  intptr_t id = CreateOutputFile(kNewFile, "/dev/full");
  ASSERT_NE(id, 0);
  EXPECT_EQ(WriteFileBlock(id, "buffered", 8), 8u) << "taken into the buffer";
  EXPECT_EQ(CloseFileObject(id), 0) << "the close finds it could not write it out";

  id = CreateOutputFile(kNewFile, "/dev/full");
  std::string big(5000, 'b');
  EXPECT_EQ(WriteFileBlock(id, big.data(), 5000), 0u) << "a direct write gives what went out";
  EXPECT_NE(CloseFileObject(id), 0) << "nothing was pending";

  // A shortfall in a flush before a later write is still told at the close.
  id = CreateOutputFile(kNewFile, "/dev/full");
  WriteFileBlock(id, "x", 1);
  EXPECT_EQ(WriteFileBlock(id, big.data(), 4095), 4095u);
  EXPECT_EQ(CloseFileObject(id), 0);
}
#endif

}  // namespace
