// Finding the end record as minizip finds it, and checking it against the
// file: where it lies, what its fields claim, and the ZIP64 locator that
// minizip would follow instead. Pure logic over a file's last bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "package/end_record.h"

namespace {
using Bytes = std::vector<unsigned char>;

// Low byte first, the order ZIP stores its numbers in; bits above the sixteenth are dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The defaults agree with each other: two entries, a directory exactly two headers long, and an
// offset of 300 counted from the archive's start, not the file's. The comment has no separate
// length field, because FileWith writes its real size; a mismatch only arises by cutting the
// finished bytes.
struct EndFields {
  uint32_t disk = 0, directoryDisk = 0, entriesHere = 2, entries = 2;
  uint32_t size = 2 * kCentralHeaderSize, offset = 300;
  Bytes comment;
};

// A file of 100 bytes of stub, 300 of entries, the directory (its bytes are
// not looked at here) and the end record with its comment, then tail bytes.
Bytes FileWith(const EndFields& f, const Bytes& tail = {}) {
  // The 0x11 filler can't spell a signature, so the search meets only those a test puts there.
  Bytes b(100 + 300 + 2 * kCentralHeaderSize, 0x11);
  Put32(b, 0x06054B50);
  Put16(b, f.disk);
  Put16(b, f.directoryDisk);
  Put16(b, f.entriesHere);
  Put16(b, f.entries);
  Put32(b, f.size);
  Put32(b, f.offset);
  Put16(b, static_cast<uint32_t>(f.comment.size()));
  b.insert(b.end(), f.comment.begin(), f.comment.end());
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

constexpr uint32_t kRecordAt = 100 + 300 + 2 * kCentralHeaderSize;

// Hands over just the file's last bytes, at most one window of them, together with the full size,
// so that the layout can give positions from the start of the file.
bool Find(const Bytes& file, ArchiveLayout* layout) {
  uint32_t size = static_cast<uint32_t>(file.size());
  uint32_t tail = std::min(size, kEndSearchWindow);
  return FindEndRecord(file.data() + (size - tail), tail, size, layout) != 0;
}

// Twenty bytes: signature, the disk of the ZIP64 end record, its 64-bit offset with the low half
// first, and the number of disks.
Bytes Locator(uint32_t disk, uint64_t offset, uint32_t disks) {
  Bytes b;
  Put32(b, 0x07064B50);
  Put32(b, disk);
  Put32(b, static_cast<uint32_t>(offset));
  Put32(b, static_cast<uint32_t>(offset >> 32));
  Put32(b, disks);
  return b;
}
}  // namespace

TEST(EndRecord, WhereTheRecordLiesAndWhatItClaims) {
  EndFields plain;
  EndFields cutComment = plain;
  cutComment.comment = Bytes(10, 'c');
  struct Case {
    const char* what;
    Bytes file;
    bool found;
  };
  std::vector<Case> cases = {
      {"a plain record", FileWith(plain), true},
      {"a trailer behind it", FileWith(plain, {1, 2, 3, 4}), true},
      {"a comment behind it", FileWith(cutComment), true},
  };
  Bytes cut = FileWith(plain);
  // Leaves the signature and the disk number; the other fields are gone.
  cut.resize(kRecordAt + 6);
  cases.push_back({"cut 6 bytes into the record", cut, false});
  Bytes commentCut = FileWith(cutComment);
  commentCut.resize(commentCut.size() - 1);
  cases.push_back({"its comment running past the end of the file", commentCut, false});
  // The search settles on the signature nearest the end, which has no record behind it, and
  // doesn't fall back to the good one before it.
  Bytes spelled = FileWith(plain, {0x50, 0x4B, 5, 6});
  cases.push_back({"a trailer that spells the signature", spelled, false});
  // Each change starts from fresh defaults, so a refusal comes from the altered fields alone.
  auto with = [&](void (*change)(EndFields&)) {
    EndFields f;
    change(f);
    return FileWith(f);
  };
  cases.push_back({"a disk number", with([](EndFields& f) { f.disk = 1; }), false});
  cases.push_back({"the directory on another disk", with([](EndFields& f) { f.directoryDisk = 1; }), false});
  cases.push_back({"two counts that differ", with([](EndFields& f) { f.entriesHere = 1; }), false});
  // Offset 500 plus the directory's size is more than kRecordAt, so the archive would have to
  // start 100 bytes before the file does.
  cases.push_back({"a directory before the file", with([](EndFields& f) { f.offset = 500; }), false});
  cases.push_back({"a count of none, with a directory",
                   with([](EndFields& f) { f.entries = f.entriesHere = 0; }), false});
  // With no directory, offset 392 still ends where 300 + 92 did, so the archive start stays 100
  // and only the count contradicts the size.
  cases.push_back({"entries, without a directory", with([](EndFields& f) { f.size = 0; f.offset = 392; }), false});
  cases.push_back({"more entries than the directory holds headers",
                   with([](EndFields& f) { f.entries = f.entriesHere = 3; }), false});
  cases.push_back({"none and no directory: an empty archive", with([](EndFields& f) {
                     f.entries = f.entriesHere = 0;
                     f.size = 0;
                     f.offset = 0;
                   }), true});
  for (const Case& c : cases) {
    ArchiveLayout layout;
    EXPECT_EQ(Find(c.file, &layout), c.found) << c.what;
  }

  ArchiveLayout layout;
  ASSERT_TRUE(Find(FileWith(plain, {9, 9, 9, 9}), &layout));
  EXPECT_EQ(layout.endRecord, kRecordAt);
  // 492 - (300 + 92) = 100: the stub's length follows from the record's position, and the trailer
  // doesn't shift it.
  EXPECT_EQ(layout.archiveStart, 100u) << "the record less the directory's end";
  EXPECT_EQ(DirectoryStart(layout), 400u);
  EXPECT_EQ(layout.entries, 2u);
  EXPECT_EQ(layout.zip64Record, kNoZip64Record);
}

TEST(EndRecord, TheSearchWindowAndTheRecordNearestTheEnd) {
  // A comment that brings the record to the first byte of the window still
  // opens; one byte more and it is out of reach. minizip never finds a
  // record at offset 0.
  for (uint32_t extra : {0u, 1u}) {
    EndFields f;
    // Record, comment and the four tail bytes fill the window exactly; one more comment byte
    // pushes the signature's first byte out.
    uint32_t room = kEndSearchWindow - kEndRecordSize - 4;
    f.comment = Bytes(room + extra, 'c');
    ArchiveLayout layout;
    EXPECT_EQ(Find(FileWith(f, {0, 0, 0, 0}), &layout), extra == 0) << extra;
  }
  EndFields empty;
  empty.entries = empty.entriesHere = 0;
  empty.size = empty.offset = 0;
  Bytes alone = FileWith(empty);
  // What remains is the empty archive accepted above, so only its position can refuse it.
  alone.erase(alone.begin(), alone.begin() + kRecordAt);
  ArchiveLayout layout;
  EXPECT_FALSE(Find(alone, &layout)) << "a record at offset 0";
  // The signature nearest the end counts, even one inside the comment.
  EndFields inComment;
  inComment.comment = {'x', 0x50, 0x4B, 5, 6, 'y'};
  EXPECT_FALSE(Find(FileWith(inComment), &layout));
}

TEST(EndRecord, AZip64LocatorThatMinizipWouldFollow) {
  struct Case {
    const char* what;
    Bytes locator;
    uint32_t target;
  } cases[] = {
      {"a locator on disk 0 of 1", Locator(0, 150, 1), 150},
      {"another disk", Locator(1, 150, 1), kNoZip64Record},
      {"two disks", Locator(0, 150, 2), kNoZip64Record},
      {"offset 0, which minizip takes for none", Locator(0, 0, 1), kNoZip64Record},
      {"beyond 4 GiB", Locator(0, 0x100000000ull + 150, 1), kNoZip64Record},
  };
  for (const Case& c : cases) {
    EndFields f;
    // As the comment, the locator lies behind the record. Its offset is reported as it stands,
    // 150, without the 100 bytes of stub added.
    f.comment = c.locator;
    ArchiveLayout layout;
    ASSERT_TRUE(Find(FileWith(f), &layout)) << c.what;
    EXPECT_EQ(layout.zip64Record, c.target) << c.what;
  }
  // A locator cut by the end of the file reads as zeros there: no ZIP64.
  EndFields f;
  Bytes loc = Locator(0, 150, 1);
  ArchiveLayout layout;
  // Twelve bytes keep the signature, the disk and the low half of the offset, so 150 is still
  // readable; the number of disks, read as 0 instead of 1, rules the locator out.
  Bytes file = FileWith(f, Bytes(loc.begin(), loc.begin() + 12));
  ASSERT_TRUE(Find(file, &layout));
  EXPECT_EQ(layout.zip64Record, kNoZip64Record);
}

TEST(EndRecord, TheDirectoryBeginsWithAHeaderAndNoZip64RecordTakesOver) {
  // The first four bytes of a central directory header, a local file header and a ZIP64 end
  // record. ArchiveLayoutHolds gets the bytes found at the directory's start, then those where the
  // locator points.
  const unsigned char central[4] = {0x50, 0x4B, 1, 2};
  const unsigned char local[4] = {0x50, 0x4B, 3, 4};
  const unsigned char zip64[4] = {0x50, 0x4B, 6, 6};
  const unsigned char zeros[4] = {0, 0, 0, 0};
  ArchiveLayout layout;
  ASSERT_TRUE(Find(FileWith(EndFields()), &layout));
  EXPECT_TRUE(ArchiveLayoutHolds(layout, central, zeros));
  EXPECT_FALSE(ArchiveLayoutHolds(layout, local, zeros)) << "the directory starts elsewhere";
  // Set by hand, since the file built here has no locator.
  layout.zip64Record = 150;
  EXPECT_TRUE(ArchiveLayoutHolds(layout, central, zeros)) << "the locator leads to no record";
  EXPECT_FALSE(ArchiveLayoutHolds(layout, central, zip64));
  layout.zip64Record = kNoZip64Record;
  // The local header bytes refused above now pass, because with no entries no central header is
  // expected.
  layout.entries = 0;
  EXPECT_TRUE(ArchiveLayoutHolds(layout, local, zeros)) << "an empty directory has no header";
}
