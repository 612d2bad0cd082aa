// LaunchProgram with real processes, on both builds: the child that
// launch_child records (working directory, arguments, command line), the
// wait and the shell fallback. On Windows the fallback opens a file type
// registered for the test; on Linux it goes to an xdg-open of the test's
// own on PATH.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "runtime/launch.h"
#include "support/environment_variable.h"
#include "support/scratch_dir.h"

#if !ZIPSTUB_WIN32
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// ---- Paths ----------------------------------------------------------------------------

fs::path OwnDirectory() {
#if ZIPSTUB_WIN32
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  return fs::path(path).parent_path();
#else
  return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

fs::path ChildProgram() {
#if ZIPSTUB_WIN32
  return OwnDirectory() / "launch_child.exe";
#else
  return OwnDirectory() / "launch_child";
#endif
}

// A path as the launcher writes one: '\' throughout (the stand-in takes it).
std::string Backslashed(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text) if (c == '/') c = '\\';
  return text;
}

// ---- The environment -------------------------------------------------------------------

// ---- What the child recorded ------------------------------------------------------------

struct Record {
  bool present = false;
  std::multimap<std::string, std::string> values;
  bool ended() const { return values.count("end") > 0; }
  std::string Get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? "" : it->second;
  }
  std::vector<std::string> Arguments() const {
    std::vector<std::string> args;
    auto range = values.equal_range("arg");
    for (auto it = range.first; it != range.second; ++it) args.push_back(it->second);
    return args;
  }
};

Record ReadRecord(const fs::path& file) {
  Record record;
  std::ifstream in(file, std::ios::binary);
  if (!in) return record;
  record.present = true;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      record.values.emplace(line, "");
    } else {
      record.values.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  return record;
}

// The child writes its record at the start and "end" last; this waits for
// the end so that nothing of a test outlives it.
Record AwaitEnd(const fs::path& file) {
  Record record;
  for (int i = 0; i < 300; ++i) {
    record = ReadRecord(file);
    if (record.ended()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return record;
}

bool SameDirectory(const std::string& a, const fs::path& b) {
  std::error_code error;
  return !a.empty() && fs::equivalent(fs::path(a), b, error);
}

// ---- The fixture: a scratch directory and the child's settings ---------------------------

class Launch : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = MakeScratchDirectory("launch");
    record_ = scratch_ / "record.txt";
    SetVariable("ZS_LAUNCH_RECORD", record_.string().c_str());
    SetVariable("ZS_LAUNCH_SLEEP", nullptr);
    ASSERT_TRUE(fs::exists(ChildProgram())) << ChildProgram();
  }
  void TearDown() override {
    SetVariable("ZS_LAUNCH_RECORD", nullptr);
    SetVariable("ZS_LAUNCH_SLEEP", nullptr);
    RemoveScratchDirectory(scratch_);
  }
  // A directory inside the scratch directory, made on the way.
  fs::path Dir(const std::string& name) {
    fs::path dir = scratch_ / name;
    fs::create_directories(dir);
    return dir;
  }

  fs::path scratch_;
  fs::path record_;
};

// The current directory, changed for one test and put back.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const fs::path& to) : saved_(fs::current_path()) {
    fs::current_path(to);
  }
  ~CurrentDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

}  // namespace

// ---- As a process of its own ---------------------------------------------------------------

TEST_F(Launch, WaitsForTheProgramAndGivesItTheDirectoryAndNoArguments) {
  SetVariable("ZS_LAUNCH_SLEEP", "300");
  fs::path work = Dir("work");
  std::string file = Backslashed(ChildProgram());
  std::string dir = Backslashed(work) + "\\";  // as GetDirectoryPart gives it
  EXPECT_EQ(LaunchProgram(file.c_str(), "", dir.c_str(), kLaunchWait), 1);
  Record record = ReadRecord(record_);
  ASSERT_TRUE(record.present);
  EXPECT_TRUE(record.ended()) << "returned before the program had ended";
  EXPECT_TRUE(SameDirectory(record.Get("cwd"), work)) << record.Get("cwd");
  EXPECT_EQ(record.Get("argc"), "1");
#if ZIPSTUB_WIN32
  EXPECT_EQ(record.Get("line"), "\"" + file + "\"");
#endif
}

TEST_F(Launch, QuotedPathWithSpacesAndParameters) {
  fs::path spaced = Dir("with space");
  fs::path copy = spaced / ("launch child" + ChildProgram().extension().string());
  fs::copy_file(ChildProgram(), copy);
  std::string file = Backslashed(copy);
  EXPECT_EQ(LaunchProgram(file.c_str(), "one two", nullptr, kLaunchWait), 1);
  Record record = ReadRecord(record_);
  EXPECT_TRUE(record.ended());
  EXPECT_EQ(record.Arguments(), (std::vector<std::string>{"one", "two"}));
#if ZIPSTUB_WIN32
  EXPECT_EQ(record.Get("line"), "\"" + file + "\" one two");
#endif
}

TEST_F(Launch, EmptyOrNoWorkingDirectoryKeepsTheCallersOwn) {
  fs::path here = Dir("caller");
  CurrentDirectory change(here);
  std::string file = Backslashed(ChildProgram());
  // An empty directory handed on as such would fail the start, and the
  // shell fallback would then run the child in its own directory instead.
  for (const char* dir : {"", static_cast<const char*>(nullptr)}) {
    fs::remove(record_);
    EXPECT_EQ(LaunchProgram(file.c_str(), nullptr, dir, kLaunchWait), 1);
    Record record = ReadRecord(record_);
    EXPECT_TRUE(SameDirectory(record.Get("cwd"), here))
        << (dir ? "empty" : "null") << ": " << record.Get("cwd");
  }
}

TEST_F(Launch, WithoutTheWaitFlagReturnsWhileTheProgramRuns) {
  SetVariable("ZS_LAUNCH_SLEEP", "1500");
  std::string file = Backslashed(ChildProgram());
  EXPECT_EQ(LaunchProgram(file.c_str(), "", Backslashed(scratch_).c_str(), 0), 1);
  EXPECT_FALSE(ReadRecord(record_).ended()) << "the launch waited";
  EXPECT_TRUE(AwaitEnd(record_).ended()) << "the program never ran to its end";
}

// ---- Through the shell ---------------------------------------------------------------------

namespace {
// The test's own file type, named after the process: CTest runs the tests
// of this program side by side, and the registry is shared by all of them.
std::string OpenedExtension() { return ".zsopen" + std::to_string(GetCurrentProcessId()); }
std::string ClassName() { return "zipstub.launchtest" + std::to_string(GetCurrentProcessId()); }
// A type that nothing opens.
std::string UnknownExtension() { return ".zsnothing" + std::to_string(GetCurrentProcessId()); }
#if ZIPSTUB_WIN32
const HKEY kClasses = HKEY_CLASSES_ROOT;
#endif

// Makes the shell open files of the test's own type with launch_child, so
// that whatever the shell hands over is recorded. Undone on destruction.
class ShellOpener {
 public:
  explicit ShellOpener(const fs::path& bin) {
#if ZIPSTUB_WIN32
    (void)bin;
    std::string command = "\"" + ChildProgram().string() + "\" \"%1\" %*";
    ok_ = SetDefault(OpenedExtension(), ClassName()) &&
          SetDefault(ClassName() + "\\shell\\open\\command", command);
#else
    // An xdg-open of our own, alone on PATH.
    savedPath_ = Variable("PATH");
    fs::path opener = bin / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nexec '" << ChildProgram().string() << "' \"$@\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    SetVariable("PATH", bin.string().c_str());
    ok_ = true;
#endif
  }
  ~ShellOpener() {
#if ZIPSTUB_WIN32
    for (const char* tail : {"\\shell\\open\\command", "\\shell\\open", "\\shell", ""})
      RegDeleteKeyA(kClasses, (ClassName() + tail).c_str());
    RegDeleteKeyA(kClasses, OpenedExtension().c_str());
#else
    SetVariable("PATH", savedPath_.c_str());
#endif
  }
  bool ok() const { return ok_; }

 private:
#if ZIPSTUB_WIN32
  static bool SetDefault(const std::string& key, const std::string& value) {
    HKEY handle;
    if (RegCreateKeyExA(kClasses, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
      return false;
    LONG r = RegSetValueExA(handle, nullptr, 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
    return r == ERROR_SUCCESS;
  }
#else
  std::string savedPath_;
#endif
  bool ok_ = false;
};

// A file that is no program, as the packages carry them: on Linux it is
// runnable, as every extracted file is, but no interpreter line makes it one.
fs::path Document(const fs::path& dir, const std::string& extension) {
  fs::path file = dir / ("paper" + extension);
  std::ofstream(file) << "not a program\n";
#if !ZIPSTUB_WIN32
  fs::permissions(file, fs::perms::owner_all);
#endif
  return file;
}
}  // namespace

TEST_F(Launch, ShellOpensWhatIsNoProgramAndIsWaitedFor) {
  ShellOpener opener(Dir("bin"));
  ASSERT_TRUE(opener.ok());
  SetVariable("ZS_LAUNCH_SLEEP", "300");
  fs::path work = Dir("work");
  fs::path paper = Document(Dir("docs"), OpenedExtension());
  std::string file = Backslashed(paper);
  std::string dir = Backslashed(work) + "\\";
  EXPECT_EQ(LaunchProgram(file.c_str(), "", dir.c_str(), kLaunchWait), 1);
  Record record = ReadRecord(record_);
  ASSERT_TRUE(record.present) << "the shell did not open the file";
  EXPECT_TRUE(record.ended()) << "returned before the opener had ended";
  // The file as given, without the quotes of the command line.
  std::vector<std::string> args = record.Arguments();
  ASSERT_FALSE(args.empty());
#if ZIPSTUB_WIN32
  EXPECT_EQ(args[0], file);
#else
  EXPECT_EQ(args[0], paper.string());  // in the file system's own form
#endif
  // The given working directory, not the file's.
  EXPECT_TRUE(SameDirectory(record.Get("cwd"), work)) << record.Get("cwd");
}

TEST_F(Launch, ShellGetsTheFilesDirectoryWhenNoneIsGiven) {
  ShellOpener opener(Dir("bin"));
  ASSERT_TRUE(opener.ok());
  fs::path docs = Dir("docs");
  std::string file = Backslashed(Document(docs, OpenedExtension()));
  fs::path elsewhere = Dir("caller");
  CurrentDirectory change(elsewhere);
  EXPECT_EQ(LaunchProgram(file.c_str(), nullptr, "", kLaunchWait), 1);
  Record record = ReadRecord(record_);
  ASSERT_TRUE(record.present);
  EXPECT_TRUE(SameDirectory(record.Get("cwd"), docs)) << record.Get("cwd");
}

TEST_F(Launch, NothingToStartGivesZero) {
#if !ZIPSTUB_WIN32
  // No xdg-open to fall back on.
  std::string path = Variable("PATH");
  SetVariable("PATH", Dir("empty-bin").string().c_str());
#endif
  std::string missing = Backslashed(scratch_ / "no-such-program.exe");
  EXPECT_EQ(LaunchProgram(missing.c_str(), "", nullptr, kLaunchWait), 0);
  EXPECT_EQ(LaunchProgram(nullptr, nullptr, nullptr, kLaunchWait), 0);
  // No program, and no program to open it with: the shell says nothing.
  std::string paper = Backslashed(Document(scratch_, UnknownExtension()));
  EXPECT_EQ(LaunchProgram(paper.c_str(), "", nullptr, kLaunchWait), 0);
#if !ZIPSTUB_WIN32
  SetVariable("PATH", path.c_str());
#endif
  EXPECT_FALSE(ReadRecord(record_).present);
}
