// The environment gate: the version table, the environment variable, the
// .NET Framework directory and the gate's decision, on both builds. The gate
// with its box and its end runs in a child process (fork here; on Windows
// tests/launch starts a program of its own), and the version as Wine
// reports it under every emulated Windows is tested by tests/launch too.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/environment.h"
#include "support/environment_variable.h"
#include "support/scratch_dir.h"
#include "launcher/messages.h"
#include "platform/platform.h"

#if !ZIPSTUB_WIN32
#  include <sys/wait.h>
#  include <unistd.h>

#  include "launcher/state.h"
#  include "platform/posix/standin.h"
#endif

namespace fs = std::filesystem;

namespace {

// ---- The environment, set and restored -----------------------------------------------

// A path as the launcher writes one: '\' throughout (the stand-in takes it).
std::string LauncherForm(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text) if (c == '/') c = '\\';
  return text;
}

const fs::path kDotNetTail = fs::path("Microsoft.NET") / "Framework" / "v2.0.50727";

}  // namespace

// ---- The version table -----------------------------------------------------------------

TEST(OSVersionCodeOf, FollowsTheTable) {
  constexpr uint32_t k9x = VER_PLATFORM_WIN32_WINDOWS, kNT = VER_PLATFORM_WIN32_NT;
  struct Case { uint32_t platform, major, minor; int workstation; int want; } cases[] = {
      // Windows 9x: the minor version alone counts.
      {k9x, 4, 0, 0, 10}, {k9x, 4, 10, 0, 30}, {k9x, 4, 90, 0, 40},
      {k9x, 7, 10, 1, 30}, {k9x, 0, 90, 0, 40},
      {k9x, 4, 1, 0, 100}, {k9x, 4, 3, 0, 100}, {k9x, 4, 100, 0, 100},
      // NT: major and minor, and for 5.2, 6.0 and 6.1 the workstation flag.
      {kNT, 3, 10, 0, 5}, {kNT, 3, 51, 1, 5}, {kNT, 4, 0, 0, 20}, {kNT, 4, 9, 1, 20},
      {kNT, 5, 0, 0, 50}, {kNT, 5, 0, 1, 50},
      {kNT, 5, 1, 0, 60}, {kNT, 5, 1, 1, 60},
      {kNT, 5, 2, 1, 60}, {kNT, 5, 2, 0, 65},
      {kNT, 5, 3, 1, 100},
      {kNT, 6, 0, 1, 70}, {kNT, 6, 0, 0, 75},
      {kNT, 6, 1, 1, 80}, {kNT, 6, 1, 0, 75},
      {kNT, 6, 2, 1, 100}, {kNT, 6, 3, 0, 100}, {kNT, 10, 0, 1, 100},
      {kNT, 2, 0, 1, 100}, {kNT, 0, 0, 0, 100}, {kNT, 7, 0, 1, 100},
      // Win32s and anything newer than NT.
      {VER_PLATFORM_WIN32s, 3, 10, 0, 100}, {3, 5, 0, 1, 100}, {0xFFFFFFFFu, 5, 1, 1, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OSVersionCodeOf(c.platform, c.major, c.minor, c.workstation), c.want)
        << "platform " << c.platform << " " << c.major << "." << c.minor << " ws "
        << c.workstation;
}

TEST(GetOSVersionCode, RunningSystemPassesTheGate) {
#if ZIPSTUB_WIN32
  // Whatever Wine pretends to be by default, it is no older than 2000.
  EXPECT_GE(GetOSVersionCode(), 50);
#else
  // Not Windows: the version cannot be read, which counts as a later one.
  EXPECT_EQ(GetOSVersionCode(), 100);
#endif
}

// ---- The environment variable ----------------------------------------------------------------

TEST(GetEnvVar, GivesTheValueOrEmpty) {
  const char* name = "ZIPSTUB_TEST_VARIABLE";
  SavedVariable saved(name);
  std::string longValue(3000, 'v');
  longValue.back() = 'z';
#if defined(_WIN32)
  const char* cyrillic = "\xCF\xF0\xE8";  // ANSI bytes pass unchanged
#else
  // The value in the ANSI code page, as Windows gives it: in a Russian
  // locale the UTF-8 of "При" is 1251's three bytes.
  SavedVariable savedLocale("LC_ALL");
  SetVariable("LC_ALL", "ru_RU.UTF-8");
  const char* cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8";
#endif
  struct Case { const char* value; std::string want; } cases[] = {
      {nullptr, ""},
      {"C:\\WINDOWS", "C:\\WINDOWS"},
      {"a b ", "a b "},
      {cyrillic, "\xCF\xF0\xE8"},
      {longValue.c_str(), longValue},
  };
  for (const Case& c : cases) {
    SetVariable(name, c.value);
    String got = GetEnvVar(name);
    EXPECT_EQ(std::string(got.c_str()), c.want) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(got.length(), c.want.size());
  }
}

// ---- The .NET Framework directory -------------------------------------------------------------

#if ZIPSTUB_WIN32
// A Windows directory that ends with 表 (0x95 0x5C in code page 932) ends
// with no backslash.
TEST(DotNetFrameworkPath, DoubleByteCodePage) {
  ASSERT_EQ(GetACP(), 932u) << "runs in the Japanese locale";
  EXPECT_STREQ(DotNetFrameworkPath("C:\\\x95\\").c_str(), "C:\\\x95\\\\Microsoft.NET\\Framework\\v2.0.50727");
  EXPECT_STREQ(DotNetFrameworkPath("C:\\\x95\\\\").c_str(), "C:\\\x95\\\\Microsoft.NET\\Framework\\v2.0.50727");
}
#endif

TEST(DotNetFrameworkPath, ExactlyOneBackslashAfterTheWindowsDirectory) {
  struct Case { const char* windir; const char* want; } cases[] = {
      {"C:\\WINDOWS", "C:\\WINDOWS\\Microsoft.NET\\Framework\\v2.0.50727"},
      {"C:\\WINDOWS\\", "C:\\WINDOWS\\Microsoft.NET\\Framework\\v2.0.50727"},
      // No WINDIR: that directory at the root of the current drive.
      {"", "\\Microsoft.NET\\Framework\\v2.0.50727"},
      {nullptr, "\\Microsoft.NET\\Framework\\v2.0.50727"},
      // Only a missing backslash is made up for; nothing else is tidied.
      {"C:\\W\\\\", "C:\\W\\\\Microsoft.NET\\Framework\\v2.0.50727"},
      {"C:/WINDOWS/", "C:/WINDOWS/\\Microsoft.NET\\Framework\\v2.0.50727"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(DotNetFrameworkPath(c.windir).c_str(), c.want) << (c.windir ? c.windir : "(null)");
}

// ---- The gate's decision ------------------------------------------------------------------------

class Gate : public testing::Test {
 protected:
  // The Windows directory in the launcher's form.
  std::string Windows() const { return LauncherForm(windows_.path()); }

  SavedVariable saved_{"WINDIR"};
  ScratchDir windows_{"env"};
};

TEST_F(Gate, OnlyADirectoryOfThatNamePasses) {
  SetVariable("WINDIR", Windows().c_str());
  EXPECT_STREQ(EnvironmentRefusal(), kTextNoDotNet) << "nothing there";

  fs::create_directories(windows_.path() / "Microsoft.NET" / "Framework");
  std::ofstream(windows_.path() / kDotNetTail) << "not a directory";
  EXPECT_STREQ(EnvironmentRefusal(), kTextNoDotNet) << "a file of that name";

  fs::remove(windows_.path() / kDotNetTail);
  fs::create_directory(windows_.path() / kDotNetTail);
  EXPECT_STREQ(EnvironmentRefusal(), nullptr) << "an empty directory";
}

TEST_F(Gate, TrailingBackslashOnWindirMakesNoDifference) {
  fs::create_directories(windows_.path() / kDotNetTail);
  for (std::string windir : {Windows(), Windows() + "\\"}) {
    SetVariable("WINDIR", windir.c_str());
    EXPECT_STREQ(EnvironmentRefusal(), nullptr) << windir;
  }
}

TEST_F(Gate, WithoutWindirTheRootOfTheDriveIsAsked) {
  // No test may create a directory at the root; the machine has none there.
  ASSERT_FALSE(fs::exists(fs::path("/") / kDotNetTail));
  SetVariable("WINDIR", nullptr);
  EXPECT_STREQ(EnvironmentRefusal(), kTextNoDotNet);
  SetVariable("WINDIR", "");
  EXPECT_STREQ(EnvironmentRefusal(), kTextNoDotNet);
}

#if !ZIPSTUB_WIN32
// ---- The gate with its box and its end, in a child process ---------------------------------------

namespace {
struct GateRun {
  int exitCode;      // -1 when the child did not exit normally
  std::string said;  // what reached standard error: the stand-in's box line
};

// Runs CheckEnvironment in a child whose WINDIR is windir; a child that gets
// past the gate says so and ends with 3.
GateRun RunGate(const std::string& windir) {
  ScratchDir scratch("gate");
  std::string err = (scratch.path() / "stderr.txt").string();
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(err.c_str(), "w", stderr)) _exit(4);
    setenv("WINDIR", windir.c_str(), 1);
    StandinSetMessageBoxHook([](HWND, LPCSTR, LPCSTR, UINT style) {
      fprintf(stderr, "style 0x%X\n", style);
      return IDOK;
    });
    LauncherState state;
    state.title = "gate.exe";
    SetLauncherState(&state);
    CheckEnvironment();
    fputs("past the gate\n", stderr);
    fflush(stderr);
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  GateRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ""};
  std::ifstream in(err, std::ios::binary);
  run.said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}
}  // namespace

TEST_F(Gate, RefusalShowsOneWarningAndEndsWithZero) {
  GateRun run = RunGate(Windows());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.said, "gate.exe: " + StandinTextToLocale(kTextNoDotNet, 1251) + "\nstyle 0x30\n");
}

TEST_F(Gate, PassingGateReturnsWithoutABox) {
  fs::create_directories(windows_.path() / kDotNetTail);
  GateRun run = RunGate(Windows() + "\\");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.said, "past the gate\n");
}
#endif
