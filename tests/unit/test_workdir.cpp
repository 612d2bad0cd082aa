// The work directory: a fresh, randomly named directory under the temporary
// directory, and its removal with everything in it, on both builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "launcher/random.h"
#include "launcher/workdir.h"
#include "support/environment_variable.h"
#include "platform/platform.h"
#include "runtime/heap.h"
#include "runtime/make_path.h"
#include "runtime/paths.h"
#include "support/scratch_dir.h"
#include "support/temp_variable.h"
#include "support/wine_unix.h"

#if !defined(_WIN32)
#  include <spawn.h>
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

// "$NokTemp" + 1 to 7 digits without a leading zero (but "0") + "$".
bool IsWorkDirectoryName(const std::string& name) {
  const std::string head = "$NokTemp";
  if (name.size() < head.size() + 2 || name.compare(0, head.size(), head) != 0 || name.back() != '$') return false;
  std::string digits = name.substr(head.size(), name.size() - head.size() - 1);
  if (digits.empty() || digits.size() > 7 || (digits.size() > 1 && digits[0] == '0')) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return std::stoul(digits) <= 1000000;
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

  // What the package and the program leave in it goes with it at the end.
  d.File(name + "/program.exe");
  d.File(name + "/ProgStart.name", "program.exe\r\n");
  d.File(name + "/data/nested/deep.bin");
  d.File(name + "/data/readonly.txt");
#if defined(_WIN32)
  SetFileAttributesA(d.Path(name + "/data/readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
#else
  fs::permissions(d.Native(name + "/data/readonly.txt"), fs::perms::owner_read);
#endif
  EXPECT_NE(DeleteDirectoryTree(work.c_str(), "*.*", DeleteRecurse | DeleteForce), 0);
  EXPECT_FALSE(d.Exists(name));
  EXPECT_TRUE(WorkDirectoriesIn(d.Path()).empty());
}

TEST(WorkDirectory, TakenNamesAreSkipped) {
  // Seed 0 draws 545182, 783934 and 660375 first: a file takes the first
  // name and a directory the second.
  ScratchDir d("taken");
  d.File("$NokTemp545182$", "");
  d.Folder("$NokTemp783934$");
  TempVariableGuard guard;
  SetTempVariable(d.Path().c_str());
  RandomSeed(0);
  String work = CreateWorkDirectory();
  std::string want = TempForm(d) + "$NokTemp660375$\\";
  EXPECT_STREQ(work.c_str(), want.c_str());
  EXPECT_FALSE(d.IsFolder("$NokTemp545182$")) << "the file stays a file";
  EXPECT_EQ(fs::file_size(d.Native("$NokTemp545182$")), 0u);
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

  fs::remove(d.Native(names.back()));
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
  // A temporary directory that is missing gives "" from GetTempDirectory; one
  // so deep that the removal could not search the work directory inside it
  // ("$NokTemp1000000$\*.*" behind it passes MAX_PATH - 1) is no use either.
  // Neither may send the package into the current directory as a relative
  // name.
  ScratchDir d("relative");
  TempVariableGuard guard;
  const size_t fits = MAX_PATH - 1 - 20 - 1;  // and its trailing separator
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
  EXPECT_EQ(DeleteDirectoryTree(work.c_str(), "*.*", DeleteRecurse | DeleteForce), 1);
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
  std::vector<std::string> dirs = WorkDirectoriesIn(d.Path());
  EXPECT_EQ(dirs.size(), static_cast<size_t>(kLaunchers));
  for (const std::string& name : dirs) EXPECT_TRUE(d.IsFolder(name)) << name;
  // They took the first names of seed 42's sequence, in some order.
  RandomSeed(42);
  for (int k = 0; k < kLaunchers; ++k) {
    std::string name = "$NokTemp" + std::to_string(RandomNumber(1000000)) + "$";
    EXPECT_TRUE(d.IsFolder(name)) << name;
  }
}
