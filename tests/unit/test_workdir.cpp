// The work directory: a fresh, randomly named directory under the temporary
// directory, and its removal with everything in it, on both builds.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "launcher/owner_access.h"
#include "launcher/random.h"
#include "launcher/run_record.h"
#include "launcher/workdir.h"
#include "package/inside_path.h"
#include "support/environment_variable.h"
#include "platform/platform.h"
#include "runtime/heap.h"
#include "runtime/make_path.h"
#include "runtime/paths.h"
#include "runtime/system_library.h"
#include "support/scratch_dir.h"
#include "support/temp_variable.h"
#include "support/wine_unix.h"

#if !defined(_WIN32)
#  include <spawn.h>
#  include <sys/stat.h>
#  include <unistd.h>

#  include "platform/posix/standin.h"
#  include <sys/wait.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {
constexpr char kChildSeed[] = "ZS_WORKDIR_CHILD_SEED";
constexpr char kChildGo[] = "ZS_WORKDIR_CHILD_GO";

// ---- Many launchers at once -----------------------------------------------------------
// The test program started again with kChildSeed set acts as one launcher:
// it waits for the go file, draws with the given seed (every child the same,
// so that they all want the same names), creates its work directory and
// ends with 0 when it got one. This runs before main, before any test.
int RunAsLauncherIfAsked() {
  const char* seed = std::getenv(kChildSeed);
  if (!seed) return 0;
  const char* go = std::getenv(kChildGo);
  for (int k = 0; go && k < 10000; ++k) {
    std::error_code ec;
    if (fs::exists(go, ec)) break;
#if defined(_WIN32)
    Sleep(1);
#else
    usleep(1000);
#endif
  }
  if (!HeapStartup()) std::_Exit(2);
  RandomSeed(static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)));
  String work = CreateWorkDirectory();
  std::_Exit(work.empty() ? 3 : 0);
}
[[maybe_unused]] const int g_launcherChild = RunAsLauncherIfAsked();

// Starts count copies of this program as launchers; their exit codes.
std::vector<int> RunLaunchers(int count, const std::string& goFile) {
  std::vector<int> codes;
#if defined(_WIN32)
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::vector<HANDLE> processes;
  for (int k = 0; k < count; ++k) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string line = std::string("\"") + self + "\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    if (CreateProcessA(self, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      processes.push_back(pi.hProcess);
    }
  }
  std::ofstream(goFile) << "go";
  for (HANDLE p : processes) {
    WaitForSingleObject(p, 60000);
    DWORD code = 99;
    GetExitCodeProcess(p, &code);
    codes.push_back(static_cast<int>(code));
    CloseHandle(p);
  }
#else
  std::vector<pid_t> children;
  for (int k = 0; k < count; ++k) {
    pid_t pid = 0;
    char path[] = "/proc/self/exe";
    char* argv[] = {path, nullptr};
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) == 0) children.push_back(pid);
  }
  std::ofstream(goFile) << "go";
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 98);
  }
#endif
  return codes;
}

// The names in a directory that look like work directories.
std::vector<std::string> WorkDirectoriesIn(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind("$NokTemp", 0) == 0) found.push_back(name);
  }
  return found;
}

// "$NokTemp" + 1 to 6 digits without a leading zero (but "0") + "$".
bool IsWorkDirectoryName(const std::string& name) {
  const std::string head = "$NokTemp";
  if (name.size() < head.size() + 2 || name.compare(0, head.size(), head) != 0 || name.back() != '$') return false;
  std::string digits = name.substr(head.size(), name.size() - head.size() - 1);
  if (digits.empty() || digits.size() > 6 || (digits.size() > 1 && digits[0] == '0')) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

// A seed whose first draw has this many digits (or is 1000000, for 7).
uint32_t SeedOfDigits(size_t digits) {
  for (uint32_t seed = 1;; ++seed) {
    RandomSeed(seed);
    uint32_t n = RandomNumber(1000000);
    if (std::to_string(n).size() == digits) return seed;
  }
}

// The names of the first count draws of a seed; true when the last one is
// not among the others.
bool DrawNames(uint32_t seed, int count, std::vector<std::string>* names) {
  RandomSeed(seed);
  std::set<uint32_t> earlier;
  names->clear();
  for (int k = 0; k < count; ++k) {
    uint32_t n = RandomNumber(1000000);
    names->push_back("$NokTemp" + std::to_string(n) + "$");
    if (k == count - 1) return earlier.count(n) == 0;
    earlier.insert(n);
  }
  return false;
}

// Empty files of the given names in the scratch directory. Wine looks for
// every new name through the whole directory (its names ignore case), so
// there 10,000 names in one directory cost half a minute one by one; the Unix
// side makes them at once instead.
void MakeEmptyFiles(const ScratchDir& d, const std::vector<std::string>& names) {
#if defined(_WIN32)
  std::string unixDir = UnixName(d.Path());
  if (!unixDir.empty()) {
    {
      std::ofstream list(d.Native("names.txt"), std::ios::binary);
      for (const std::string& name : names) list << name << '\n';
    }
    std::string script = "cd '" + unixDir + "' && xargs -d '\\n' touch < names.txt; rm -f names.txt; touch names.done";
    if (RunUnix("sh", {"-c", script}) &&
        AwaitAttributes(d.Path("names.done"), true) != INVALID_FILE_ATTRIBUTES) {
      DeleteFileA(d.Path("names.done").c_str());
      return;
    }
  }
#endif
  for (const std::string& name : names) d.File(name, "");
}

// The temporary directory as GetTempDirectory will give it back.
std::string TempForm(const ScratchDir& d) { return d.Path() + kPathSeparator; }
}  // namespace

TEST(WorkDirectory, FreshDirectoryUnderTheTempDirectoryAndItsRemoval) {
  ScratchDir d("fresh");
  TempVariableGuard guard;
  SetTempVariable(d.Path().c_str());
  String work = CreateWorkDirectory();
  ASSERT_FALSE(work.empty());
  std::string path = work.c_str();
  std::string temp = TempForm(d);
  ASSERT_EQ(path.compare(0, temp.size(), temp), 0) << path;
  ASSERT_EQ(path.back(), '\\') << path;
  std::string name = path.substr(temp.size(), path.size() - temp.size() - 1);
  EXPECT_TRUE(IsWorkDirectoryName(name)) << name;
  EXPECT_TRUE(d.IsFolder(name));
#if !defined(_WIN32)
  struct stat st;
  ASSERT_EQ(stat(d.Path(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the owner may enter";
#endif

  // Beside it, not in it, its record (tests/unit/test_sweep.cpp reads it).
  EXPECT_TRUE(fs::is_empty(d.Native(name)));
  EXPECT_TRUE(d.Exists(name + ".run"));

  // What the package and the program leave in it goes with it at the end,
  // and the record after it.
  d.File(name + "/program.exe");
  d.File(name + "/ProgStart.name", "program.exe\r\n");
  d.File(name + "/data/nested/deep.bin");
  d.File(name + "/data/readonly.txt");
#if defined(_WIN32)
  SetFileAttributesA(d.Path(name + "/data/readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
#else
  fs::permissions(d.Native(name + "/data/readonly.txt"), fs::perms::owner_read);
#endif
  RemoveOwnRun(work);
  EXPECT_FALSE(d.Exists(name));
  EXPECT_TRUE(WorkDirectoriesIn(d.Path()).empty());
}

TEST(WorkDirectory, TakenNamesAreSkipped) {
  // Seed 0 draws 545182, 783934, 660375 and 378636 first: a file takes the
  // first name, a directory the second, and a record alone the third (a
  // run that has reserved it and not yet made its directory, or one whose
  // directory a sweep has just removed).
  ScratchDir d("taken");
  d.File("$NokTemp545182$", "");
  d.Folder("$NokTemp783934$");
  d.File("$NokTemp660375$.run", "");
  TempVariableGuard guard;
  SetTempVariable(d.Path().c_str());
  RandomSeed(0);
  String work = CreateWorkDirectory();
  std::string want = TempForm(d) + "$NokTemp378636$\\";
  EXPECT_STREQ(work.c_str(), want.c_str());
  EXPECT_FALSE(d.IsFolder("$NokTemp545182$")) << "the file stays a file";
  EXPECT_EQ(fs::file_size(d.Native("$NokTemp545182$")), 0u);
  EXPECT_EQ(fs::file_size(d.Native("$NokTemp660375$.run")), 0u) << "the other record is left as it is";
  EXPECT_FALSE(d.Exists("$NokTemp660375$")) << "and its name is not taken up";
  RemoveOwnRun(work);
}

TEST(WorkDirectory, TheTenThousandthTryIsTheLast) {
  // Files take the names of the first 9,999 draws of a seed whose 10,000th
  // draw is new: that one becomes the work directory. With its name taken
  // too, every try fails and nothing is created.
  constexpr int kTries = 10000;
  ScratchDir d("tries");
  uint32_t seed = 7;
  std::vector<std::string> names;
  while (!DrawNames(seed, kTries, &names)) ++seed;
  MakeEmptyFiles(d, std::vector<std::string>(names.begin(), names.end() - 1));
  TempVariableGuard guard;
  SetTempVariable(d.Path().c_str());

  RandomSeed(seed);
  String work = CreateWorkDirectory();
  std::string want = TempForm(d) + names.back() + "\\";
  EXPECT_STREQ(work.c_str(), want.c_str());

  RemoveOwnRun(work);
  d.File(names.back(), "");
  RandomSeed(seed);
  EXPECT_STREQ(CreateWorkDirectory().c_str(), "");
  // Nothing new: only the files, each distinct name once.
  EXPECT_EQ(WorkDirectoriesIn(d.Path()).size(), std::set<std::string>(names.begin(), names.end()).size());
}

#if !defined(_WIN32)
// Wine offers no such directory to root, and its GetLongPathNameA does not
// see /proc; the test above gives up the same way on both builds.
TEST(WorkDirectory, UnwritableTempDirectoryGivesUpAndLeavesNothing) {
  ScratchDir locked("locked");
  std::string unwritable = locked.Path();
  if (geteuid() == 0)
    unwritable = "/proc/";  // root writes anywhere else
  else
    fs::permissions(locked.Native(""), fs::perms::owner_read | fs::perms::owner_exec);
  ScratchDir here("cwd");
  TempVariableGuard guard;
  SetTempVariable(unwritable.c_str());
  ASSERT_FALSE(GetTempDirectory().empty()) << "the directory exists: only creating fails";
  fs::path before = fs::current_path();
  fs::current_path(here.Native(""));
  String work = CreateWorkDirectory();
  fs::current_path(before);
  EXPECT_STREQ(work.c_str(), "");
  EXPECT_TRUE(WorkDirectoriesIn(unwritable).empty());
  EXPECT_TRUE(fs::is_empty(here.Native(""))) << "nothing was made in the current directory";
  // The launcher's clean-up then gets the empty path and deletes nothing.
  EXPECT_EQ(DeleteDirectoryTree(work.c_str(), "*.*", DeleteRecurse | DeleteForce), 0);
}
#endif

// A directory below dir whose path is exactly length characters long.
std::string DeepDirectory(const ScratchDir& d, size_t length) {
  std::string deep = d.Path("deep");
  while (deep.size() + 12 < length) deep += std::string(1, kPathSeparator) + "d";
  deep += kPathSeparator;
  deep += std::string(length - deep.size(), 'x');
  EXPECT_TRUE(MakeSurePathExists((deep + kPathSeparator).c_str())) << deep;
  return deep;
}

TEST(WorkDirectory, WithoutAUsableTempDirectoryNothingIsCreated) {
  // A temporary directory that is missing cannot hold one; one so deep that
  // the removal could not search the longest work directory inside it
  // ("$NokTemp999999$\*.*" behind it passes MAX_PATH - 1) is no use either.
  // Neither may send the package into the current directory as a relative
  // name.
  ScratchDir d("relative");
  TempVariableGuard guard;
  const size_t fits = MAX_PATH - 1 - 19 - 1;  // and its trailing separator
  for (const std::string& temp : {d.Path("missing"), DeepDirectory(d, fits + 1)}) {
    SetTempVariable(temp.c_str());
    fs::path before = fs::current_path();
    fs::current_path(d.Native(""));
    String work = CreateWorkDirectory();
    fs::current_path(before);
    EXPECT_TRUE(work.empty()) << temp << ": " << work.c_str();
    for (const auto& e : fs::directory_iterator(d.Native("")))
      EXPECT_FALSE(IsWorkDirectoryName(e.path().filename().string())) << e.path();
  }
  // One character less and the work directory fits.
  std::string deep = DeepDirectory(d, fits);
  SetTempVariable(deep.c_str());
  String work = CreateWorkDirectory();
  ASSERT_FALSE(work.empty()) << deep;
  // Its record is no longer than the removal's search within it.
  std::string record = std::string(work.c_str(), work.length() - 1) + ".run";
  EXPECT_TRUE(fs::exists(fs::path(record))) << record;
  RemoveOwnRun(work);
  EXPECT_TRUE(fs::is_empty(fs::path(deep)));
}

// Whatever number is drawn, a path below the work directory is judged as
// below the longest name, "$NokTemp999999$\": the same package in the same
// temporary directory gives the same outcome on every run. The one number
// of seven digits is drawn again.
TEST(WorkDirectory, PathsAreJudgedAsBelowTheLongestName) {
  ScratchDir d("reach");
  TempVariableGuard guard;
  SetTempVariable(d.Path().c_str());
  const std::string temp = TempForm(d);
  const size_t fits = MAX_PATH - 1 - temp.size() - 16;  // a file's name below "$NokTemp999999$\"
  for (size_t digits = 1; digits <= 7; ++digits) {
    SCOPED_TRACE(digits);
    RandomSeed(SeedOfDigits(digits));
    String work = CreateWorkDirectory();
    ASSERT_FALSE(work.empty());
    const std::string name = std::string(work.c_str()).substr(temp.size());
    if (digits < 7) EXPECT_EQ(name.size(), 10 + digits) << name;
    EXPECT_TRUE(IsWorkDirectoryName(name.substr(0, name.size() - 1))) << name;
    Path root, out;
    ASSERT_TRUE(FullPath(work.c_str(), work.length(), "", 0, &root));
    for (size_t n : {fits, fits + 1}) {
      const std::string file(n, 'f');
      EXPECT_EQ(PathInside(root, root, file.c_str(), n, GetACP(), &out), n == fits) << n;
    }
    EXPECT_EQ(DeleteDirectoryTree(work.c_str(), "*.*", DeleteRecurse | DeleteForce), 1);
  }
  SetPathReserve(0);
}

TEST(WorkDirectory, LaunchersAtOnceGetDistinctDirectories) {
  // Every launcher draws the same numbers, so each name is wanted by all of
  // them: one gets it, the others find it taken or fail to create it.
  constexpr int kLaunchers = 6;
  ScratchDir d("many");
  TempVariableGuard guard;
  SetTempVariable(d.Path().c_str());
  std::string go = d.Path("go");
  SetVariable(kChildSeed, "42");
  SetVariable(kChildGo, go.c_str());
  std::vector<int> codes = RunLaunchers(kLaunchers, go);
  SetVariable(kChildSeed, nullptr);
  SetVariable(kChildGo, nullptr);
  ASSERT_EQ(codes.size(), static_cast<size_t>(kLaunchers));
  for (int code : codes) EXPECT_EQ(code, 0);
  // Each left its directory and its record (they were not removed).
  std::vector<std::string> names = WorkDirectoriesIn(d.Path());
  EXPECT_EQ(names.size(), 2u * kLaunchers);
  for (const std::string& name : names)
    if (IsWorkDirectoryName(name)) {
      EXPECT_TRUE(d.IsFolder(name)) << name;
      EXPECT_TRUE(d.Exists(name + ".run")) << name;
    }
  // They took the first names of seed 42's sequence, in some order.
  RandomSeed(42);
  for (int k = 0; k < kLaunchers; ++k) {
    std::string name = "$NokTemp" + std::to_string(RandomNumber(1000000)) + "$";
    EXPECT_TRUE(d.IsFolder(name)) << name;
  }
}

// ---- Who may touch it -----------------------------------------------------------------
// On Windows the work directory is its user's alone: a protected DACL that
// grants full control, inherited below, to the token's user and to SYSTEM.
// Where advapi32 is missing or its calls fail, it is made as before.
namespace {
constexpr unsigned long kFullControl = 0x001F01FF;  // FILE_ALL_ACCESS
constexpr unsigned kInheritedBelow = 0x3;           // OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE

// One entry of a DACL, as the tests compare them.
struct Grant {
  std::string sid;  // "S-1-5-18"
  unsigned type;    // 0 allows, 1 denies
  unsigned flags;
  unsigned long mask;
  bool operator<(const Grant& o) const { return sid < o.sid; }
  bool operator==(const Grant& o) const {
    return sid == o.sid && type == o.type && flags == o.flags && mask == o.mask;
  }
};

std::ostream& operator<<(std::ostream& out, const Grant& g) {
  return out << (g.type ? "deny " : "allow ") << g.sid << " flags " << g.flags << " mask " << std::hex
             << g.mask << std::dec;
}

std::string SidText(const unsigned char* sid) {
  uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = authority << 8 | sid[i];
  std::string text = "S-" + std::to_string(sid[0]) + "-" + std::to_string(authority);
  for (int k = 0; k < sid[1]; ++k) {
    const unsigned char* p = sid + 8 + 4 * k;
    text += "-" + std::to_string(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  return text;
}

// A self-relative descriptor read byte by byte, as Windows lays it out:
// whether its DACL is present and protected, and its entries. False when
// the bytes do not hold together.
bool ReadDescriptor(const std::string& bytes, bool* isProtected, std::vector<Grant>* grants) {
  auto at = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  auto word = [&](size_t i) { return at(i) | at(i + 1) << 8; };
  auto dword = [&](size_t i) { return static_cast<unsigned long>(word(i) | word(i + 2) << 16); };
  if (bytes.size() < 20 || at(0) != 1 || !(word(2) & 0x8000) || !(word(2) & 0x0004)) return false;
  *isProtected = (word(2) & 0x1000) != 0;
  size_t acl = dword(16);
  if (acl + 8 > bytes.size() || acl + word(acl + 2) > bytes.size() || at(acl) != 2) return false;
  size_t entry = acl + 8, end = acl + word(acl + 2);
  grants->clear();
  for (unsigned k = 0; k < word(acl + 4); ++k) {
    if (entry + 8 > end || word(entry + 2) < 16 || entry + word(entry + 2) > end) return false;
    size_t sid = entry + 8;
    if (sid + 8 + 4 * at(sid + 1) > entry + word(entry + 2)) return false;
    grants->push_back({SidText(reinterpret_cast<const unsigned char*>(bytes.data()) + sid), at(entry),
                       at(entry + 1), dword(entry + 4)});
    entry += word(entry + 2);
  }
  return entry == end;
}

std::vector<Grant> OwnerOnlyGrants(const std::string& userSid) {
  std::vector<Grant> want = {{userSid, 0, kInheritedBelow, kFullControl},
                             {"S-1-5-18", 0, kInheritedBelow, kFullControl}};
  std::sort(want.begin(), want.end());
  return want;
}

#if defined(_WIN32)
// The user of this process, as a SID in its text form.
std::string UserOfThisProcess() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  alignas(8) unsigned char buffer[256];
  DWORD length = 0;
  BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length);
  CloseHandle(token);
  return ok ? SidText(static_cast<const unsigned char*>(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid)) : "";
}

// The directory's security descriptor as the system gives it back, in its
// self-relative form.
std::string DescriptorOf(const std::string& path) {
  DWORD need = 0;
  GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
  std::string bytes(need, '\0');
  if (!need || !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, &bytes[0], need, &need)) return "";
  return bytes;
}

// ---- The system libraries that this program sees ----------------------------------------
// The launcher loads advapi32 through LoadSystemLibrary, which sits alone in
// its file so that this program can bring its own: it hands out the system's
// library, none, or this program itself, whose exports below stand in for
// advapi32's token calls (test_workdir.def names them) and fail.
enum class Advapi { kSystem, kMissing, kTokenRefused, kUserUntold };
Advapi g_advapi = Advapi::kSystem;
}  // namespace

extern "C" BOOL WINAPI FailingOpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  if (g_advapi == Advapi::kTokenRefused) return FALSE;
  return OpenProcessToken(process, access, token);
}

extern "C" BOOL WINAPI FailingGetTokenInformation(HANDLE, TOKEN_INFORMATION_CLASS, void*, DWORD, DWORD*) {
  return FALSE;
}

HMODULE LoadSystemLibrary(const char* fileName) {
  if (_stricmp(fileName, "advapi32.dll") == 0 && g_advapi != Advapi::kSystem)
    return g_advapi == Advapi::kMissing ? nullptr : GetModuleHandleA(nullptr);
  char system[MAX_PATH];
  UINT n = GetSystemDirectoryA(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  return LoadLibraryExA((std::string(system) + "\\" + fileName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

namespace {
#endif

// Whether the directory is its user's alone, as the system holds it. On
// Windows its DACL, read back: the user and SYSTEM alone, protected from
// what the temporary directory would pass on. Wine keeps no DACL: it turns
// the grants into the directory's Unix mode and reads them back from that,
// without the protected flag and with nothing inherited for the flag to
// stop (the flag is read by Windows' own calls in OwnerOnlyDescriptor's
// test). So there the mode itself, which the machine's other users meet,
// must give its owner everything and others nothing; the group's bits are
// Wine's choice (it hands the owner's grant to the group too, less the
// umask). On Linux the mode and the owner.
testing::AssertionResult IsOwnerOnly(const std::string& dir) {
#if defined(_WIN32)
  std::string descriptor = DescriptorOf(dir);
  bool isProtected = false;
  std::vector<Grant> grants;
  if (descriptor.empty()) return testing::AssertionFailure() << "no descriptor";
  if (!ReadDescriptor(descriptor, &isProtected, &grants))
    return testing::AssertionFailure() << "a descriptor that does not hold together";
  std::sort(grants.begin(), grants.end());
  if (grants != OwnerOnlyGrants(UserOfThisProcess())) {
    testing::AssertionResult r = testing::AssertionFailure();
    r << "grants:";
    for (const Grant& g : grants) r << " [" << g << "]";
    return r;
  }
  if (UnixName(dir).empty()) {
    if (!isProtected) return testing::AssertionFailure() << "its DACL is not protected";
  } else {
    std::string mode = UnixMode(dir);
    if (mode.empty() || (std::strtoul(mode.c_str(), nullptr, 8) & 0707) != 0700)
      return testing::AssertionFailure() << "Unix mode " << (mode.empty() ? "unread" : mode);
  }
#else
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return testing::AssertionFailure() << "no directory";
  if ((st.st_mode & 0777) != 0700 || st.st_uid != getuid())
    return testing::AssertionFailure() << "mode " << std::oct << (st.st_mode & 0777) << std::dec << ", owner "
                                       << st.st_uid;
#endif
  return testing::AssertionSuccess();
}
}  // namespace

TEST(OwnerOnlyDescriptor, GrantsTheUserAndSystemAloneInheritedBelow) {
  // SYSTEM itself, a domain user, and a SID with the most sub-authorities.
  std::vector<std::vector<unsigned char>> sids = {
      {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0},
      {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xE9, 3, 0, 0}};
  std::vector<unsigned char> most = {1, 15, 0, 0, 0, 0, 0, 5};
  for (int k = 0; k < 15; ++k) most.insert(most.end(), {static_cast<unsigned char>(k), 0, 0, 0x80});
  sids.push_back(most);
  for (const auto& sid : sids) {
    unsigned char out[kOwnerOnlyLongest + 8];
    memset(out, 0xAA, sizeof out);
    size_t length = OwnerOnlyDescriptor(sid.data(), out);
    ASSERT_EQ(length, 20 + 8 + 20 + 8 + sid.size()) << SidText(sid.data());
    EXPECT_LE(length, kOwnerOnlyLongest);
    EXPECT_EQ(out[length], 0xAA) << "nothing written past its end";
    std::string bytes(reinterpret_cast<const char*>(out), length);
    bool isProtected = false;
    std::vector<Grant> grants;
    ASSERT_TRUE(ReadDescriptor(bytes, &isProtected, &grants));
    EXPECT_TRUE(isProtected);
    std::sort(grants.begin(), grants.end());
    std::vector<Grant> want = {{SidText(sid.data()), 0, kInheritedBelow, kFullControl},
                               {"S-1-5-18", 0, kInheritedBelow, kFullControl}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(grants, want);
#if defined(_WIN32)
    // Windows' own reading of it.
    EXPECT_TRUE(IsValidSecurityDescriptor(out)) << SidText(sid.data());
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(out, &control, &revision));
    EXPECT_EQ(control & (SE_DACL_PRESENT | SE_DACL_PROTECTED | SE_SELF_RELATIVE),
              SE_DACL_PRESENT | SE_DACL_PROTECTED | SE_SELF_RELATIVE);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(out, &present, &dacl, &defaulted));
    EXPECT_TRUE(present && dacl && dacl->AceCount == 2 && IsValidAcl(dacl));
#endif
  }
  // What is no SID gives no descriptor: another revision, more than 15
  // sub-authorities.
  const unsigned char revision2[] = {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  unsigned char tooMany[8 + 16 * 4] = {1, 16, 0, 0, 0, 0, 0, 5};
  unsigned char out[kOwnerOnlyLongest];
  EXPECT_EQ(OwnerOnlyDescriptor(revision2, out), 0u);
  EXPECT_EQ(OwnerOnlyDescriptor(tooMany, out), 0u);
}

TEST(WorkDirectory, ItsUsersAloneAndSystems) {
  ScratchDir d("owner");
  TempVariableGuard guard;
  SetTempVariable(d.Path().c_str());
  String work = CreateWorkDirectory();
  ASSERT_FALSE(work.empty());
  std::string dir = std::string(work.c_str(), work.length() - 1);
  EXPECT_TRUE(IsOwnerOnly(dir));
  // What the package and the program put in it still goes.
  d.File(dir.substr(d.Path().size() + 1) + "/sub/file.txt");
  RemoveOwnRun(work);
  EXPECT_TRUE(WorkDirectoriesIn(d.Path()).empty());
}

TEST(WorkDirectory, WithoutOwnerOnlyAccessItIsMadeAsBefore) {
  struct Way {
    const char* what;
    void (*arrange)();
    void (*restore)();
  } ways[] = {
#if defined(_WIN32)
      {"advapi32 missing", [] { g_advapi = Advapi::kMissing; }, [] { g_advapi = Advapi::kSystem; }},
      {"the token refused", [] { g_advapi = Advapi::kTokenRefused; }, [] { g_advapi = Advapi::kSystem; }},
      {"the user untold", [] { g_advapi = Advapi::kUserUntold; }, [] { g_advapi = Advapi::kSystem; }},
#else
      {"advapi32 missing", [] { StandinHideLibrary("advapi32.dll"); }, [] { StandinHideLibrary(""); }},
      {"no OpenProcessToken", [] { StandinHideProcedure("OpenProcessToken"); },
       [] { StandinHideProcedure(""); }},
      {"no GetTokenInformation", [] { StandinHideProcedure("GetTokenInformation"); },
       [] { StandinHideProcedure(""); }},
      // Some file systems refuse a descriptor (a network share, say): then
      // the directory is made with default security all the same.
      {"the descriptor refused", [] { StandinRefuseSecurity(true); }, [] { StandinRefuseSecurity(false); }},
#endif
  };
#if defined(_WIN32)
  // The stand-ins are there to be found, or the ways below would all be
  // "missing".
  ASSERT_NE(GetProcAddress(GetModuleHandleA(nullptr), "OpenProcessToken"), nullptr);
  ASSERT_NE(GetProcAddress(GetModuleHandleA(nullptr), "GetTokenInformation"), nullptr);
#endif
  for (const Way& way : ways) {
    ScratchDir d("plain");
    TempVariableGuard guard;
    SetTempVariable(d.Path().c_str());
    way.arrange();
    String work = CreateWorkDirectory();
    way.restore();
    ASSERT_FALSE(work.empty()) << way.what;
    std::string dir = std::string(work.c_str(), work.length() - 1);
    EXPECT_TRUE(d.IsFolder(dir.substr(d.Path().size() + 1))) << way.what;
#if defined(_WIN32)
    EXPECT_FALSE(IsOwnerOnly(dir)) << way.what << ": made with default security";
#else
    EXPECT_TRUE(IsOwnerOnly(dir)) << way.what << ": the stand-in makes its directories its user's alone";
#endif
    RemoveOwnRun(work);
    EXPECT_TRUE(WorkDirectoriesIn(d.Path()).empty()) << way.what;
  }
}

// The process's token is a handle that CloseHandle closes, as Windows'
// token is: the launcher closes it once it knows the user
// (launcher/owner_access).
TEST(OwnerOnlyAccess, TheProcessTokenIsAHandleThatCloses) {
  HMODULE advapi = LoadSystemLibrary("advapi32.dll");
  ASSERT_NE(advapi, nullptr);
  OpenProcessTokenFn openToken = reinterpret_cast<OpenProcessTokenFn>(
      reinterpret_cast<void*>(GetProcAddress(advapi, "OpenProcessToken")));
  ASSERT_NE(openToken, nullptr);
  HANDLE token = nullptr;
  ASSERT_TRUE(openToken(CurrentProcess(), TOKEN_QUERY, &token));
  EXPECT_TRUE(CloseHandle(token));
}
