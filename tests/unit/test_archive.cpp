// The archive reader over real archives: made by Info-ZIP zip, by Python's
// zipfile and by our packer, laid out plain or behind a stub, with and
// without the package trailer; and the slot's life from open to close.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <dirent.h>
#  include <limits.h>
#  include <unistd.h>
#endif

#include "fixtures/archive_fixtures.h"
#include "support/scratch_dir.h"
#include "support/stored_archive.h"
#include "package/archive.h"
#if !defined(_WIN32)
#  include "platform/posix/standin.h"
#endif

namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

template <size_t N>
Bytes Of(const unsigned char (&a)[N]) { return Bytes(a, a + N); }

// Anything but an archive: the reader must not care what stands before it.
Bytes FakeStub() {
  Bytes stub = {'M', 'Z'};
  for (int i = 0; i < 3000; ++i) stub.push_back(static_cast<unsigned char>(i * 7));
  return stub;
}

void PutLe(Bytes& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
void AppendLe32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  PutLe(b, b.size() - 4, v, 4);
}

// The end-of-central-directory record nearest the end (the one the reader takes).
size_t EndRecord(const Bytes& b) {
  for (size_t i = b.size() - 22 + 1; i-- > 0;)
    if (b[i] == 0x50 && b[i + 1] == 0x4B && b[i + 2] == 5 && b[i + 3] == 6) return i;
  return SIZE_MAX;
}

// Whether this process still holds the file open: Windows refuses to delete
// a file that minizip has open (fopen shares no delete access); on Linux the
// process's descriptors tell.
bool HeldOpen(const std::string& path) {
#if defined(_WIN32)
  std::string moved = path + ".moved";
  if (rename(path.c_str(), moved.c_str()) != 0) return true;
  rename(moved.c_str(), path.c_str());
  return false;
#else
  std::string want = fs::canonical(path).string();
  DIR* d = opendir("/proc/self/fd");
  bool found = false;
  while (dirent* e = d ? readdir(d) : nullptr) {
    char target[PATH_MAX];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, n) == want) found = true;
  }
  if (d) closedir(d);
  return found;
#endif
}

std::string CurrentName() {
  unz_file_info info;
  char name[512] = {};
  if (unzGetCurrentFileInfo(ArchiveHandle(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
    return "<no entry>";
  return name;
}

// Reads the current entry's data to the end; minizip checks the CRC at the
// close, so this proves the local header was found at the right offset.
int ReadCurrentEntry() {
  int r = unzOpenCurrentFile(ArchiveHandle());
  if (r != UNZ_OK) return r;
  char buf[4096];
  while ((r = unzReadCurrentFile(ArchiveHandle(), buf, sizeof buf)) > 0) {
  }
  int closed = unzCloseCurrentFile(ArchiveHandle());
  return r < 0 ? r : closed;
}

// Walks the open archive the way the launcher does, reading every entry.
std::vector<std::string> Walk() {
  std::vector<std::string> names;
  if (ArchiveFirstEntry() != UNZ_OK) return names;
  int r;
  do {
    names.push_back(CurrentName());
    EXPECT_EQ(ReadCurrentEntry(), UNZ_OK) << names.back();
    r = ArchiveNextEntry();
  } while (r == UNZ_OK);
  EXPECT_EQ(r, UNZ_END_OF_LIST_OF_FILE);
  return names;
}

const std::vector<std::string> kInfozipNames = {"hello.txt", "dir/", "dir/sub/", "dir/sub/file.txt",
                                                "big.txt", "ProgStart.name"};
const std::vector<std::string> kPythonNames = {"hello.txt", "dir/sub/file.txt", "big.txt"};
// Our packer sorts by name bytes and writes no directory entries.
const std::vector<std::string> kPackedNames = {"ProgStart.name", "big.txt", "dir/sub/file.txt",
                                               "hello.txt"};

class ArchiveTest : public testing::Test {
 protected:
  void SetUp() override { ArchiveClose(); }
  // Before the scratch directory goes: Windows cannot delete a file that
  // is still open.
  void TearDown() override { ArchiveClose(); }

  std::string Write(const char* name, const Bytes& data) {
    std::string path = (dir_.path() / name).string();
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f) << path;
    if (f) {
      fwrite(data.data(), 1, data.size(), f);
      fclose(f);
    }
    return path;
  }

  ScratchDir dir_{"archive"};
};

// ---- Layouts: plain or behind a stub, with any trailer ------------------------

TEST_F(ArchiveTest, OpensWhereverTheArchiveStandsAndIgnoresTheTrailer) {
  struct Fixture { const char* what; Bytes zip; const std::vector<std::string>* names; } fixtures[] = {
      {"Info-ZIP", Of(kFixtureInfozip), &kInfozipNames},
      {"Python deflate", Of(kFixturePythonDeflate), &kPythonNames},
      {"Python stored", Of(kFixturePythonStored), &kPythonNames},
  };
  enum Trailer { kNone, kRight, kWrong, kZero };
  const char* trailerNames[] = {"no trailer", "right trailer", "wrong trailer", "zero trailer"};
  for (const Fixture& f : fixtures) {
    for (int stub = 0; stub < 2; ++stub) {
      for (int t = kNone; t <= kZero; ++t) {
        Bytes file = stub ? FakeStub() : Bytes();
        file.insert(file.end(), f.zip.begin(), f.zip.end());
        if (t == kRight) AppendLe32(file, static_cast<uint32_t>(f.zip.size()));
        if (t == kWrong) AppendLe32(file, 0x12345678);
        if (t == kZero) AppendLe32(file, 0);
        SCOPED_TRACE(std::string(f.what) + (stub ? ", behind a stub, " : ", plain, ") + trailerNames[t]);
        std::string path = Write("layout.zip", file);
        ASSERT_NE(ArchiveOpen(path.c_str()), nullptr);
        unz_global_info info = {};
        EXPECT_EQ(ArchiveGetInfo(&info), UNZ_OK);
        EXPECT_EQ(info.number_entry, f.names->size());
        EXPECT_EQ(info.size_comment, 0u);
        EXPECT_EQ(Walk(), *f.names);
        EXPECT_EQ(ArchiveClose(), 0);
      }
    }
  }
}

TEST_F(ArchiveTest, OpensAPackedFileOfOurPacker) {
  Bytes packed = Of(kFixturePacked);
  // The trailer holds the archive's length: the packed file ends with it.
  size_t end = EndRecord(packed);
  ASSERT_NE(end, SIZE_MAX);
  uint32_t archiveLength = packed[packed.size() - 4] | packed[packed.size() - 3] << 8 |
                           packed[packed.size() - 2] << 16 | static_cast<uint32_t>(packed[packed.size() - 1]) << 24;
  EXPECT_EQ(end + 22 + 4, packed.size()) << "no comment, then the trailer";
  // The archive starts where its directory's offset and size point back to.
  uint32_t cdSize = packed[end + 12] | packed[end + 13] << 8 | packed[end + 14] << 16 |
                    static_cast<uint32_t>(packed[end + 15]) << 24;
  uint32_t cdOffset = packed[end + 16] | packed[end + 17] << 8 | packed[end + 18] << 16 |
                      static_cast<uint32_t>(packed[end + 19]) << 24;
  size_t start = end - cdOffset - cdSize;
  EXPECT_EQ(packed[start], 'P');
  EXPECT_EQ(packed[start + 2], 3) << "a local header at the archive's offset 0";
  EXPECT_EQ(archiveLength, packed.size() - 4 - start);
  Bytes stripped(packed.begin(), packed.end() - 4);
  Bytes wrong = stripped;
  AppendLe32(wrong, archiveLength + 1);
  struct Case { const char* what; const Bytes* file; } cases[] = {
      {"as packed", &packed}, {"trailer cut off", &stripped}, {"trailer off by one", &wrong}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(ArchiveOpen(Write("packed.exe", *c.file).c_str()), nullptr);
    EXPECT_EQ(Walk(), kPackedNames);
  }
}

// ---- The search window and the end record ---------------------------------------

TEST_F(ArchiveTest, CommentUpToTheSearchWindowOpensOneByteMoreFails) {
  struct Case { uint32_t comment; bool opens; } cases[] = {{0, true}, {1000, true}, {65509, true}, {65510, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    Bytes file = FakeStub();
    Bytes zip = Of(kFixturePythonDeflate);
    file.insert(file.end(), zip.begin(), zip.end());
    PutLe(file, EndRecord(file) + 20, c.comment, 2);
    file.insert(file.end(), c.comment, 'c');
    AppendLe32(file, static_cast<uint32_t>(zip.size() + c.comment));
    unzFile z = ArchiveOpen(Write("comment.exe", file).c_str());
    EXPECT_EQ(z != nullptr, c.opens);
    EXPECT_EQ(ArchiveHandle(), z);
    if (z) {
      unz_global_info info = {};
      EXPECT_EQ(ArchiveGetInfo(&info), UNZ_OK);
      EXPECT_EQ(info.size_comment, c.comment);
      EXPECT_EQ(Walk(), kPythonNames);
    } else {
      EXPECT_EQ(ArchiveFirstEntry(), UNZ_ERRNO);
    }
  }
}

TEST_F(ArchiveTest, EndRecordNotAsRequiredFailsToOpen) {
  // Offsets within the end record: disk numbers at 4 and 6, entry counts at
  // 8 (this disk) and 10 (total), directory size at 12 and offset at 16.
  struct Case { const char* what; size_t field; int bytes; int32_t delta; } cases[] = {
      {"this disk is 1", 4, 2, 1},
      {"directory's disk is 1", 6, 2, 1},
      {"entries on this disk one more", 8, 2, 1},
      {"entries in total one more", 10, 2, 1},
      {"directory would end beyond the record", 16, 4, 100000},
  };
  Bytes good = FakeStub();
  Bytes zip = Of(kFixtureInfozip);
  good.insert(good.end(), zip.begin(), zip.end());
  AppendLe32(good, static_cast<uint32_t>(zip.size()));
  size_t end = EndRecord(good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = good;
    uint32_t v = 0;
    for (int i = 0; i < c.bytes; ++i) v |= static_cast<uint32_t>(file[end + c.field + i]) << (8 * i);
    PutLe(file, end + c.field, v + c.delta, c.bytes);
    std::string path = Write("bad.exe", file);
    EXPECT_EQ(ArchiveOpen(path.c_str()), nullptr);
    EXPECT_EQ(ArchiveHandle(), nullptr);
    EXPECT_FALSE(HeldOpen(path));
  }
}

TEST_F(ArchiveTest, NoArchiveInTheFileFailsToOpen) {
  Bytes shortFile = {'P', 'K', 5, 6, 0, 0};
  Bytes stubOnly = FakeStub();
  struct Case { const char* what; const Bytes* file; } cases[] = {
      {"empty file", nullptr}, {"shorter than an end record", &shortFile}, {"a stub alone", &stubOnly}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("none.exe", c.file ? *c.file : Bytes());
    EXPECT_EQ(ArchiveOpen(path.c_str()), nullptr);
  }
  EXPECT_EQ(ArchiveOpen((dir_.path() / "does_not_exist.zip").string().c_str()), nullptr);
  EXPECT_EQ(ArchiveOpen(dir_.path().string().c_str()), nullptr) << "a directory";
}

// ---- Entries and the cursor -------------------------------------------------------

TEST_F(ArchiveTest, ArchiveWithoutEntriesOpensBehindAStub) {
  Bytes file = FakeStub();
  Bytes zip = Of(kFixturePythonEmpty);
  file.insert(file.end(), zip.begin(), zip.end());
  AppendLe32(file, static_cast<uint32_t>(zip.size()));
  ASSERT_NE(ArchiveOpen(Write("empty.exe", file).c_str()), nullptr);
  unz_global_info info = {1, 1};
  EXPECT_EQ(ArchiveGetInfo(&info), UNZ_OK);
  EXPECT_EQ(info.number_entry, 0u);
  EXPECT_EQ(ArchiveFirstEntry(), UNZ_BADZIPFILE);
  EXPECT_EQ(ArchiveNextEntry(), UNZ_END_OF_LIST_OF_FILE);
  EXPECT_EQ(ArchiveNextEntry(), UNZ_END_OF_LIST_OF_FILE);
}

TEST_F(ArchiveTest, EmptyPlainZipAtOffsetZeroDoesNotOpen) {
  // minizip takes an end record found at file offset 0 for "not found": the
  // 22 bytes of an empty archive alone do not open. A packed file always has
  // the stub before its archive, so this never meets the launcher.
  EXPECT_EQ(ArchiveOpen(Write("empty.zip", Of(kFixturePythonEmpty)).c_str()), nullptr);
}

TEST_F(ArchiveTest, LastEntryKeepsTheCursorAndFirstEntryRewinds) {
  ASSERT_NE(ArchiveOpen(Write("a.zip", Of(kFixturePythonDeflate)).c_str()), nullptr);
  EXPECT_EQ(CurrentName(), "hello.txt") << "the open leaves the cursor on the first entry";
  EXPECT_EQ(ArchiveNextEntry(), UNZ_OK);
  EXPECT_EQ(ArchiveNextEntry(), UNZ_OK);
  EXPECT_EQ(CurrentName(), "big.txt");
  EXPECT_EQ(ArchiveNextEntry(), UNZ_END_OF_LIST_OF_FILE);
  EXPECT_EQ(CurrentName(), "big.txt");
  EXPECT_EQ(ArchiveNextEntry(), UNZ_END_OF_LIST_OF_FILE);
  EXPECT_EQ(ArchiveFirstEntry(), UNZ_OK);
  EXPECT_EQ(CurrentName(), "hello.txt");
}

TEST_F(ArchiveTest, DamagedDirectoryRecordStopsTheWalk) {
  Bytes file = Of(kFixturePythonDeflate);
  // The second central-directory record loses its signature.
  size_t first = SIZE_MAX, second = SIZE_MAX;
  for (size_t i = 0; i + 4 <= file.size(); ++i) {
    if (file[i] == 0x50 && file[i + 1] == 0x4B && file[i + 2] == 1 && file[i + 3] == 2) {
      if (first == SIZE_MAX) first = i;
      else if (second == SIZE_MAX) second = i;
    }
  }
  ASSERT_NE(second, SIZE_MAX);
  file[second + 3] = 9;
  ASSERT_NE(ArchiveOpen(Write("damaged.zip", file).c_str()), nullptr);
  EXPECT_EQ(ArchiveNextEntry(), UNZ_BADZIPFILE);
  EXPECT_EQ(ArchiveNextEntry(), UNZ_END_OF_LIST_OF_FILE) << "no valid entry after an error";
  // A damaged first record: the directory the end record names does not
  // begin with a central header, so there is no archive to walk.
  Bytes badFirst = Of(kFixturePythonDeflate);
  badFirst[first + 3] = 9;
  EXPECT_EQ(ArchiveOpen(Write("damaged1.zip", badFirst).c_str()), nullptr);
}

// 65,535 is the most entries the end record can count, and minizip takes
// that count for "there may be more" and reads on into the end record: the
// end of the central directory must end the walk instead.
TEST_F(ArchiveTest, TheLargestCountWalksToTheEndOfTheDirectory) {
  for (uint32_t count : {65534u, 65535u}) {
    SCOPED_TRACE(count);
    Bytes file = FakeStub();
    std::vector<std::pair<std::string, std::string>> entries;
    for (uint32_t i = 0; i < count; ++i) {
      char name[8];
      snprintf(name, sizeof name, "e%05u", i);
      entries.push_back({name, ""});
    }
    Bytes zip = StoredArchive(entries);
    file.insert(file.end(), zip.begin(), zip.end());
    AppendLe32(file, static_cast<uint32_t>(zip.size()));
    ASSERT_NE(ArchiveOpen(Write("many.zip", file).c_str()), nullptr);
    uint32_t walked = 0;
    int r = ArchiveFirstEntry();
    while (r == UNZ_OK) {
      ++walked;
      r = ArchiveNextEntry();
    }
    EXPECT_EQ(r, UNZ_END_OF_LIST_OF_FILE);
    EXPECT_EQ(walked, count);
    char last[8];
    snprintf(last, sizeof last, "e%05u", count - 1);
    EXPECT_EQ(CurrentName(), last) << "the cursor stays on the last entry";
    EXPECT_EQ(ArchiveNextEntry(), UNZ_END_OF_LIST_OF_FILE);
    ArchiveClose();
  }
}

#if !defined(_WIN32)
// The launcher's paths are ANSI text with backslashes; off Windows the
// reader opens them through the stand-in's mapping like every other file.
TEST_F(ArchiveTest, PosixOpensLauncherStylePaths) {
  ScratchDir cyrillic("archive-\xD0\x90\xD1\x80\xD1\x85");  // "Арх" in UTF-8 on disk
  const fs::path& dir = cyrillic.path();
  std::string native = (dir / "a.zip").string();
  FILE* f = fopen(native.c_str(), "wb");
  ASSERT_TRUE(f);
  Bytes zip = Of(kFixturePythonDeflate);
  fwrite(zip.data(), 1, zip.size(), f);
  fclose(f);
  // As the launcher has it: code page 1251 (in a Russian locale, UTF-8 on
  // the disk) and '\'.
  const char* saved = getenv("LC_ALL");
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  std::string ansi = StandinAnsiName(native.c_str());
  if (StandinLocaleIsUtf8()) EXPECT_NE(ansi, native);
  std::string backslashed = ansi;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_NE(ArchiveOpen(backslashed.c_str()), nullptr);
  EXPECT_EQ(Walk(), kPythonNames);
  ArchiveClose();
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}
#endif

// ---- The slot ---------------------------------------------------------------------

TEST_F(ArchiveTest, NoArchiveOpenGivesMinusOneAndCloseIsHarmless) {
  ArchiveReset();
  unz_global_info info = {7, 9};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "after a close" : "before any open");
    EXPECT_EQ(ArchiveHandle(), nullptr);
    EXPECT_EQ(ArchiveGetInfo(&info), -1);
    EXPECT_EQ(info.number_entry, 7u);
    EXPECT_EQ(info.size_comment, 9u);
    EXPECT_EQ(ArchiveFirstEntry(), -1);
    EXPECT_EQ(ArchiveNextEntry(), -1);
    EXPECT_EQ(ArchiveClose(), 0);
    EXPECT_EQ(ArchiveClose(), 0);
    ASSERT_NE(ArchiveOpen(Write("a.zip", Of(kFixtureInfozip)).c_str()), nullptr);
    EXPECT_EQ(ArchiveClose(), 0);
  }
}

TEST_F(ArchiveTest, SecondOpenClosesTheFirst) {
  std::string a = Write("a.zip", Of(kFixtureInfozip));
  std::string b = Write("b.zip", Of(kFixturePythonDeflate));
  unzFile first = ArchiveOpen(a.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(HeldOpen(a));
  unzFile second = ArchiveOpen(b.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ArchiveHandle(), second);
  EXPECT_FALSE(HeldOpen(a));
  EXPECT_TRUE(HeldOpen(b));
  EXPECT_EQ(Walk(), kPythonNames);
  EXPECT_EQ(ArchiveClose(), 0);
  EXPECT_FALSE(HeldOpen(b));
}

TEST_F(ArchiveTest, FailedOpenAfterASuccessfulOneLeavesNothingOpen) {
  std::string a = Write("a.zip", Of(kFixtureInfozip));
  std::string notZip = Write("not.zip", FakeStub());
  ASSERT_NE(ArchiveOpen(a.c_str()), nullptr);
  EXPECT_EQ(ArchiveOpen(notZip.c_str()), nullptr);
  EXPECT_EQ(ArchiveHandle(), nullptr);
  EXPECT_FALSE(HeldOpen(a));
  EXPECT_FALSE(HeldOpen(notZip));
  EXPECT_EQ(ArchiveFirstEntry(), -1);
}

}  // namespace
