#include "zip_writer.h"

#include <string.h>
#include <zip.h>

#include "failure.h"
#include "limits.h"
#include "progress.h"
#include "stdio_file.h"

namespace pack {

namespace {

// ---- minizip over a FILE* that we open and close ourselves -------------------------
// Our own file functions: minizip's defaults take the name as ANSI text
// (fopen) on Windows and use 32-bit positions in the Windows build.
voidpf ZipOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZipRead(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(fread(buf, 1, size, static_cast<FILE*>(stream)));
}
uLong ZipWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  return static_cast<uLong>(fwrite(buf, 1, size, static_cast<FILE*>(stream)));
}
ZPOS64_T ZipTell(voidpf, voidpf stream) {
  uint64_t pos = TellFile(static_cast<FILE*>(stream));
  return pos == UINT64_MAX ? static_cast<ZPOS64_T>(-1) : pos;
}
long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  int o = origin == ZLIB_FILEFUNC_SEEK_SET ? SEEK_SET : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_CUR;
  return SeekFile(static_cast<FILE*>(stream), offset, o) ? 0 : -1;
}
// The FILE* is closed by WriteArchive, which checks that the close worked.
int ZipClose(voidpf, voidpf) { return 0; }
int ZipError(voidpf, voidpf stream) { return ferror(static_cast<FILE*>(stream)); }

class ArchiveFile {
 public:
  ArchiveFile(const fs::path& path, const ArchiveSettings& settings) : settings_(settings) {
    file_.reset(OpenForWriting(path));
    if (!file_) Fail(settings.outputName, "cannot be created: " + LastErrorText());
    zlib_filefunc64_def io = {};
    io.zopen64_file = ZipOpen;
    io.zread_file = ZipRead;
    io.zwrite_file = ZipWrite;
    io.ztell64_file = ZipTell;
    io.zseek64_file = ZipSeek;
    io.zclose_file = ZipClose;
    io.zerror_file = ZipError;
    io.opaque = file_.get();
    zip_ = zipOpen2_64("archive", APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip_) Fail(settings.outputName, "cannot be written: minizip cannot start an archive");
  }
  ~ArchiveFile() {
    if (zip_) zipClose(zip_, nullptr);
  }

  void Add(const Entry& e, Progress* progress) {
    zip_fileinfo info;
    memset(&info, 0, sizeof info);
    info.dosDate = e.dosDateTime;
    info.external_fa = e.attributes;
    // Directories carry no data: stored. Level 9 makes minizip set bit 1
    // of the flags ("maximum compression") itself.
    int method = e.directory || settings_.store ? 0 : Z_DEFLATED;
    int level = method ? 9 : 0;
    // Version made by 0 (MS-DOS): the external attributes are MS-DOS ones.
    // No extra fields, no comment, no ZIP64 (zipOpenNewFileInZip4 passes 0).
    int r = zipOpenNewFileInZip4(zip_, e.zipName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                 level, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0);
    if (r != ZIP_OK) WriteFailed(r);
    if (!e.source.empty()) {
      CopyFile(e, progress);
    } else if (!e.content.empty()) {
      Write(e.content.data(), e.content.size());
    }
    r = zipCloseFileInZip(zip_);
    if (r != ZIP_OK) WriteFailed(r);
    CheckSize();
  }

  void Close() {
    int r = zipClose(zip_, nullptr);  // no archive comment
    zip_ = nullptr;
    if (r != ZIP_OK) WriteFailed(r);
    CheckSize();
    if (!CloseWritten(file_)) Fail(settings_.outputName, "cannot be written: " + LastErrorText());
  }

 private:
  void CopyFile(const Entry& e, Progress* progress) {
    uint64_t seen = 0;
    uint64_t total = ReadThrough(e.source, e.display, [&](const char* data, size_t n) {
      seen += n;
      // The limits were checked against the size found before packing.
      if (seen > e.size) Fail(e.display, "grew while it was being packed");
      Write(data, n);
      progress->AddBytes(n);
      CheckSize();
    });
    if (total != e.size) Fail(e.display, "shrank while it was being packed");
  }

  void Write(const char* data, size_t size) {
    int r = zipWriteInFileInZip(zip_, data, static_cast<unsigned>(size));
    if (r != ZIP_OK) WriteFailed(r);
  }

  void CheckSize() {
    uint64_t pos = TellFile(file_.get());
    if (pos != UINT64_MAX && pos > settings_.maxBytes)
      Fail(settings_.outputName, "the packed file would be larger than 2 GiB - 1 bytes, which the launcher cannot read");
  }

  [[noreturn]] void WriteFailed(int status) {
    std::string why = ferror(file_.get()) ? LastErrorText() : "minizip status " + std::to_string(status);
    Fail(settings_.outputName, "cannot be written: " + why);
  }

  const ArchiveSettings& settings_;
  FilePtr file_;
  zipFile zip_ = nullptr;
};

}  // namespace

void WriteArchive(const std::vector<Entry>& entries, const fs::path& path, const ArchiveSettings& settings) {
  uint64_t totalBytes = 0;
  for (const Entry& e : entries) totalBytes += e.size;
  Progress progress(totalBytes, entries.size());
  ArchiveFile archive(path, settings);
  for (const Entry& e : entries) {
    archive.Add(e, &progress);
    progress.EntryDone();
  }
  archive.Close();
  progress.Finish();
}

}  // namespace pack
