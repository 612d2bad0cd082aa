// The packer's host on POSIX: file names are bytes in the locale's charset.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <utility>

#include "tools/pack/host/dos_time.h"
#include "tools/pack/host/host.h"
#include "tools/pack/text/printable.h"

namespace pack {

namespace {

std::string g_charset = "UTF-8";

// One descriptor per pair of charsets, kept open: glibc loads a code
// page's module on every iconv_open and unloads it on the last close, which
// for a tree of small files cost more than compressing them. One set per
// thread: the inputs are walked and their names checked on several.
struct Converters {
  std::map<std::pair<std::string, std::string>, iconv_t> open;
  ~Converters() {
    for (auto& c : open)
      if (c.second != reinterpret_cast<iconv_t>(-1)) iconv_close(c.second);
  }
};

iconv_t Converter(const char* from, const char* to) {
  thread_local Converters converters;
  std::map<std::pair<std::string, std::string>, iconv_t>& open = converters.open;
  auto key = std::make_pair(std::string(from), std::string(to));
  auto it = open.find(key);
  if (it == open.end()) it = open.emplace(key, iconv_open(to, from)).first;
  iconv_t cd = it->second;
  // Back to the initial state, whatever the last conversion left.
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return cd;
}

// Strict conversion: iconv without //TRANSLIT or //IGNORE stops at the
// first character the target lacks.
bool ConvertWithIconv(const std::string& text, const char* from, const char* to, std::string* out) {
  iconv_t cd = Converter(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->assign(text.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(text.data());
  size_t srcLeft = text.size();
  char* dst = &(*out)[0];
  size_t dstLeft = out->size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  bool ok = r != static_cast<size_t>(-1) && srcLeft == 0 &&
            iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
  // glibc counts irreversible conversions in r; none may happen.
  ok = ok && r == 0;
  out->resize(out->size() - dstLeft);
  return ok;
}

// Whether plain ASCII comes through this conversion unchanged (as in
// every code page of a Windows name but the EBCDIC ones), found once per
// pair: most names are plain ASCII, and then need no conversion at all.
bool KeepsAscii(const char* from, const char* to) {
  thread_local std::map<std::pair<std::string, std::string>, bool> known;
  // The same pair as last time, in most calls: no strings made.
  thread_local std::string lastFrom, lastTo;
  thread_local bool lastKeeps = false;
  if (lastFrom == from && lastTo == to) return lastKeeps;
  auto key = std::make_pair(std::string(from), std::string(to));
  auto it = known.find(key);
  if (it == known.end()) {
    std::string ascii, converted;
    for (char c = 1; c < 0x7F; ++c) ascii += c;
    ascii += '\x7F';
    it = known.emplace(key, ConvertWithIconv(ascii, from, to, &converted) && converted == ascii).first;
  }
  lastFrom = from;
  lastTo = to;
  lastKeeps = it->second;
  return lastKeeps;
}

bool Convert(const std::string& text, const char* from, const char* to, std::string* out) {
  bool ascii = true;
  for (char c : text) ascii = ascii && !(c & 0x80) && c != 0;
  if (ascii && KeepsAscii(from, to)) {
    *out = text;
    return true;
  }
  return ConvertWithIconv(text, from, to, out);
}

bool IsUtf8Charset() { return g_charset == "UTF-8" || g_charset == "utf8"; }

// The local wall clock of a moment, in DOS form. localtime_r holds a lock
// of the C library's for each call, which threads that look at a tree of
// small files at once queue on; the files of a tree mostly come in runs of
// one time (made by one program, or installed from one package), so each
// thread keeps its last answer.
uint32_t LocalDosDateTime(time_t t) {
  thread_local time_t lastTime = 0;
  thread_local uint32_t lastDos = 0;
  thread_local bool known = false;
  if (known && t == lastTime) return lastDos;
  struct tm local;
  const uint32_t dos = localtime_r(&t, &local) ? DosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                              local.tm_hour, local.tm_min, local.tm_sec)
                                               : DosDateTime(1980, 1, 1, 0, 0, 0);
  lastTime = t;
  lastDos = dos;
  known = true;
  return dos;
}

}  // namespace

void HostStartup() {
  setlocale(LC_ALL, "");
  const char* cs = nl_langinfo(CODESET);
  // The C locale names ASCII; its file names are in practice UTF-8, as
  // Python and most tools take them.
  if (!cs || !*cs || strcmp(cs, "ANSI_X3.4-1968") == 0 || strcmp(cs, "ASCII") == 0) cs = "UTF-8";
  g_charset = cs;
}

fs::path PathFromArgument(const std::string& argument) { return fs::path(argument); }

bool PathToUtf8(const fs::path& path, std::string* utf8) {
  const std::string& native = path.native();
  if (IsUtf8Charset()) {
    std::string check;
    // UTF-8 to UTF-8 still rejects malformed bytes.
    if (!Convert(native, "UTF-8", "UTF-8", &check)) return false;
    *utf8 = native;
    return true;
  }
  return Convert(native, g_charset.c_str(), "UTF-8", utf8);
}

std::string PathText(const fs::path& path) {
  std::string utf8;
  return PathToUtf8(path, &utf8) ? utf8 : path.native();
}

std::string DisplayPath(const fs::path& path) { return Printable(PathText(path)); }

bool EncodeInCodePage(const std::string& utf8, unsigned codePage, std::string* encoded) {
  std::string name = "CP" + std::to_string(codePage);
  return Convert(utf8, "UTF-8", name.c_str(), encoded);
}

bool CodePageAvailable(unsigned codePage) {
  std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open(name.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  // Windows numbers its Unicode forms as code pages too; names are 8-bit.
  return codePage != 65000 && codePage != 65001 && codePage != 1200 && codePage != 1201;
}

bool DecodeFromCodePage(const std::string& bytes, unsigned codePage, std::string* utf8) {
  std::string name = "CP" + std::to_string(codePage);
  return Convert(bytes, name.c_str(), "UTF-8", utf8);
}

bool PathFromUtf8(const std::string& utf8, fs::path* path) {
  std::string native;
  if (IsUtf8Charset()) {
    if (!Convert(utf8, "UTF-8", "UTF-8", &native)) return false;
  } else if (!Convert(utf8, "UTF-8", g_charset.c_str(), &native)) {
    return false;
  }
  *path = fs::path(native);
  return true;
}

FileFacts ReadFileFacts(const fs::path& path, std::string* error) {
  FileFacts facts;
  struct stat link, st;
  if (lstat(path.c_str(), &link) != 0) {
    if (errno == ELOOP) *error = "leads through a loop of symbolic links";
    else if (errno == ENOTDIR) *error = "has a file where its path needs a directory";
    else if (errno != ENOENT) *error = std::string("cannot be accessed: ") + strerror(errno);
    return facts;
  }
  facts.symlink = S_ISLNK(link.st_mode);
  // Only a link needs a second look, at what it leads to.
  if (!facts.symlink) {
    st = link;
  } else if (stat(path.c_str(), &st) != 0) {
    *error = errno == ELOOP    ? "leads through a loop of symbolic links"
             : errno == ENOENT ? "is a broken symbolic link: it leads to nothing"
                               : std::string("is a symbolic link that cannot be followed: ") + strerror(errno);
    return facts;
  }
  facts.kind = S_ISREG(st.st_mode) ? FileKind::kFile : S_ISDIR(st.st_mode) ? FileKind::kDirectory : FileKind::kOther;
  if (facts.kind == FileKind::kOther)
    facts.otherKind = S_ISFIFO(st.st_mode)  ? "a FIFO"
                      : S_ISSOCK(st.st_mode) ? "a socket"
                      : S_ISCHR(st.st_mode)  ? "a character device"
                      : S_ISBLK(st.st_mode)  ? "a block device"
                                             : "not a regular file";
  facts.identity.volume = static_cast<uint64_t>(st.st_dev);
  facts.identity.index = static_cast<uint64_t>(st.st_ino);
  facts.identity.known = true;
  if (facts.kind == FileKind::kFile) facts.size = static_cast<uint64_t>(st.st_size);
  // Read-only as Windows sees a file from here: no write permission for
  // anyone (what Wine reports, and what the stand-in's read-only sets).
  facts.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  facts.modified = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
  facts.dosDateTime = LocalDosDateTime(st.st_mtime);
  return facts;
}

FileIdentity ReadFileIdentity(const fs::path& path) {
  FileIdentity identity;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return identity;
  identity.volume = static_cast<uint64_t>(st.st_dev);
  identity.index = static_cast<uint64_t>(st.st_ino);
  identity.known = true;
  return identity;
}

FILE* OpenForReading(const fs::path& path) { return fopen(path.c_str(), "rb"); }
FILE* OpenForWriting(const fs::path& path) { return fopen(path.c_str(), "wb"); }

FILE* OpenExtractedFile(const fs::path& path) {
  int fd;
  do fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

bool SeekFile(FILE* file, uint64_t offset, int origin) {
  return fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

uint64_t TellFile(FILE* file) {
  off_t pos = ftello(file);
  return pos < 0 ? UINT64_MAX : static_cast<uint64_t>(pos);
}

std::string LastErrorText() { return strerror(errno); }

namespace {
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}
}  // namespace

bool SetWallClockTime(const fs::path& path, int year, int month, int day, int hour, int minute) {
  const time_t wall = static_cast<time_t>(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60);
  // The moment that shows this reading here: the offset at a first guess,
  // then at the moment that guess gives, as the stand-in converts.
  time_t utc = wall;
  struct tm parts;
  for (int i = 0; i < 2; ++i) {
    if (!localtime_r(&utc, &parts)) return false;
    utc = wall - parts.tm_gmtoff;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // only the last-write time, as SetFileTime is given
  times[1].tv_sec = utc;
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool ApplyAttributes(const fs::path& path, uint32_t attributes) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;
  const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & 0x01) ? mode & ~writeBits : mode | S_IWUSR;
  return chmod(path.c_str(), mode) == 0;
}

bool StderrIsTerminal() { return isatty(2) == 1; }

namespace {

// UTF-8 text in the locale's charset, character by character, so that one
// the charset lacks costs only itself. Its bytes are escaped rather than
// written raw: in an ISO 8859 terminal, the continuation bytes of UTF-8
// from 0x80 to 0x9F would be C1 controls.
std::string InLocaleCharset(const std::string& utf8) {
  if (IsUtf8Charset()) return utf8;
  std::string out, one, converted;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0) n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    while (n > 1 && (i + n > utf8.size())) --n;
    one.assign(utf8, i, n);
    if (c < 0x80)
      out += one;
    else if (Convert(one, "UTF-8", g_charset.c_str(), &converted))
      out += converted;
    else
      out += HexEscaped(one);
    i += n;
  }
  return out;
}

void Write(FILE* stream, const std::string& text) {
  fwrite(text.data(), 1, text.size(), stream);
  fflush(stream);
}

}  // namespace

void WriteStderr(const std::string& utf8) { Write(stderr, InLocaleCharset(utf8)); }
void WriteStdout(const std::string& utf8) { Write(stdout, InLocaleCharset(utf8)); }
void WriteStdoutUtf8(const std::string& utf8) { Write(stdout, utf8); }

uint64_t MonotonicMilliseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace pack
