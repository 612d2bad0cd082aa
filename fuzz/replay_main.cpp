// Runs a fuzz target over the files of its corpus directories once each,
// without a fuzzer: the regression run of scripts/test, on the ordinary
// build. A target that finds a fault aborts, and the test fails.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::string> names;
    DIR* dir = opendir(argv[i]);
    if (!dir) {
      fprintf(stderr, "replay: cannot read %s\n", argv[i]);
      return 2;
    }
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(std::string(argv[i]) + "/" + e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::ifstream in(name, std::ios::binary);
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(data.data(), data.size());
      ++count;
    }
  }
  if (count == 0) {
    fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  printf("replayed %zu inputs\n", count);
  return 0;
}
