// The stand-in's process calls, as the launch relies on them: how
// CreateProcessA reads its command line and when it fails, the bounded and
// unbounded waits, and ShellExecuteExA's request. Linux only: on Windows
// these are the system's own, and tests/launch runs the launch over them.
#include <gtest/gtest.h>

#include "platform/platform.h"

#if !ZIPSTUB_WIN32
#  include <stdlib.h>
#  include <string.h>
#  include <unistd.h>

#  include <filesystem>
#  include <fstream>
#  include <string>

#  include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class Standin : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchDirectory("standin");
    const char* path = getenv("PATH");
    savedPath_ = path ? path : "";
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    RemoveScratchDirectory(dir_);
  }

  // A shell script that writes its working directory and arguments to out.
  fs::path Script(const std::string& name, const std::string& body = "") {
    fs::path file = dir_ / name;
    std::ofstream(file) << "#!/bin/sh\n"
                        << "{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > '"
                        << Out().string() << "'\n"
                        << body;
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }
  fs::path Out() const { return dir_ / "out.txt"; }
  std::string Said() const {
    std::ifstream in(Out());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // CreateProcessA as the launch calls it, then an unbounded wait.
  BOOL Run(std::string line, const char* directory) {
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    memset(&info, 0, sizeof info);
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, directory, &startup, &info))
      return FALSE;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    return TRUE;
  }

  fs::path dir_;
  std::string savedPath_;
};

}  // namespace

TEST_F(Standin, CommandLineGivesProgramAndArguments) {
  fs::path spaced = dir_ / "a b";
  fs::create_directories(spaced);
  fs::path quoted = Script("a b/run me");
  fs::path plain = Script("run");
  struct Case { std::string line; std::string said; } cases[] = {
      {"\"" + quoted.string() + "\"", dir_.string() + "\n"},
      {"\"" + quoted.string() + "\" x  y", dir_.string() + "\n[x]\n[y]\n"},
      {plain.string() + " one\ttwo", dir_.string() + "\n[one]\n[two]\n"},
  };
  for (Case& c : cases) {
    fs::remove(Out());
    std::string line = c.line;
    EXPECT_TRUE(Run(line, dir_.string().c_str())) << c.line;
    EXPECT_EQ(Said(), c.said) << c.line;
  }
  // The launcher writes '\' in its paths.
  std::string backslashed = "\"" + plain.string() + "\"";
  for (char& ch : backslashed) if (ch == '/') ch = '\\';
  fs::remove(Out());
  EXPECT_TRUE(Run(backslashed, (spaced.string() + "/").c_str()));
  EXPECT_EQ(Said(), spaced.string() + "\n");
}

TEST_F(Standin, WhatCannotRunFailsAtOnce) {
  fs::path script = Script("run");
  fs::path noScript = dir_ / "text";
  std::ofstream(noScript) << "no interpreter line\n";
  fs::permissions(noScript, fs::perms::owner_all);
  fs::path notRunnable = dir_ / "plain";
  std::ofstream(notRunnable) << "#!/bin/sh\n";
  fs::permissions(notRunnable, fs::perms::owner_read | fs::perms::owner_write);
  struct Case { std::string line; std::string directory; const char* why; } cases[] = {
      {"\"" + (dir_ / "missing").string() + "\"", dir_.string(), "no such file"},
      {"\"" + noScript.string() + "\"", dir_.string(), "not a program"},
      {"\"" + notRunnable.string() + "\"", dir_.string(), "not runnable"},
      {"\"" + dir_.string() + "\"", dir_.string(), "a directory"},
      {"\"" + script.string() + "\"", (dir_ / "missing").string(), "no such directory"},
      {"\"\"", dir_.string(), "no program"},
  };
  for (Case& c : cases) EXPECT_FALSE(Run(c.line, c.directory.c_str())) << c.why;
  // An empty directory is not "none".
  EXPECT_FALSE(Run("\"" + script.string() + "\"", ""));
  EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(Standin, BoundedWaitTimesOutWhileTheChildRuns) {
  fs::path gate = dir_ / "gate";
  Script("slow", "while [ ! -e '" + gate.string() + "' ]; do sleep 0.02; done\n");
  std::string line = "\"" + (dir_ / "slow").string() + "\"";
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  PROCESS_INFORMATION info;
  memset(&info, 0, sizeof info);
  ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), 0x102u);  // WAIT_TIMEOUT
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 30), 0x102u);
  std::ofstream(gate).put('x');
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);  // still signalled
  EXPECT_EQ(WaitForSingleObject(info.hThread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
}

TEST_F(Standin, ShellHandsTheFileToXdgOpen) {
  fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  Script("bin/xdg-open");
  fs::path doc = dir_ / "doc.txt";
  std::ofstream(doc) << "text";
  fs::path work = dir_ / "work";
  fs::create_directories(work);

  SHELLEXECUTEINFOA request;
  auto Prepare = [&](const std::string& file, const char* directory, DWORD mask) {
    memset(&request, 0, sizeof request);
    request.cbSize = sizeof request;
    request.fMask = mask;
    request.lpVerb = "";
    request.lpFile = file.c_str();
    request.lpParameters = "ignored";
    request.lpDirectory = directory;
    request.nShow = SW_SHOWNORMAL;
  };

  setenv("PATH", bin.string().c_str(), 1);
  std::string file = doc.string();
  std::string workText = work.string();
  Prepare(file, workText.c_str(), SEE_MASK_NOCLOSEPROCESS);
  ASSERT_TRUE(ShellExecuteExA(&request));
  ASSERT_NE(request.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(request.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(request.hProcess);
  EXPECT_EQ(Said(), work.string() + "\n[" + doc.string() + "]\n");

  // Without the mask no handle comes back; the opener runs on by itself.
  fs::remove(Out());
  Prepare(file, nullptr, 0);
  EXPECT_TRUE(ShellExecuteExA(&request));
  EXPECT_EQ(request.hProcess, nullptr);
  for (int i = 0; i < 500 && !fs::exists(Out()); ++i) usleep(10000);
  EXPECT_TRUE(fs::exists(Out()));

  // No such file, a request of the wrong size, no xdg-open.
  std::string missing = (dir_ / "missing.txt").string();
  Prepare(missing, nullptr, SEE_MASK_NOCLOSEPROCESS);
  EXPECT_FALSE(ShellExecuteExA(&request));
  Prepare(file, nullptr, SEE_MASK_NOCLOSEPROCESS);
  request.cbSize = 0;
  EXPECT_FALSE(ShellExecuteExA(&request));
  setenv("PATH", dir_.string().c_str(), 1);
  Prepare(file, nullptr, SEE_MASK_NOCLOSEPROCESS);
  EXPECT_FALSE(ShellExecuteExA(&request));
  EXPECT_FALSE(ShellExecuteExA(nullptr));
}
#endif
