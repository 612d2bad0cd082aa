// zipstub-pack: makes a packed file from a launcher stub and a program's files.
#include <string>
#include <vector>

#include "tools/pack/run.h"

#if defined(_WIN32)
#  include <windows.h>

// Wide arguments, so that names outside the ANSI code page arrive intact;
// inside, the packer speaks UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string a(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &a[0], n, nullptr, nullptr);
    args.push_back(a);
  }
  return pack::RunPacker(args);
}
#else
int main(int argc, char** argv) { return pack::RunPacker(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
