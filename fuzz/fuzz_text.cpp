// Fuzz target: the input is the content of a start-name file, read line by
// line through the file layer, and each line (and the whole input as a
// string) goes through the path rules. Lines must come back as the input
// split at LF, CR LF, CR and NUL, with nothing lost or invented.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "package/entry_name.h"
#include "runtime/files.h"
#include "runtime/heap.h"
#include "runtime/paths.h"

namespace {
std::string g_path;

void Setup() {
  char tmpl[] = "/tmp/zipstub-fuzz-text-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) abort();
  close(fd);
  g_path = tmpl;
  HeapStartup();
  InitFileTable();
}

// The lines the file layer must give, by the same rules written plainly.
void ExpectedLines(const uint8_t* data, size_t size, std::string* lines, size_t* count) {
  std::string cur;
  *count = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b == 0 || b == '\n' || b == '\r') {
      if (b == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
      lines[(*count)++] = cur;
      cur.clear();
    } else {
      cur += static_cast<char>(b);
    }
  }
  if (!cur.empty()) lines[(*count)++] = cur;
}

void CheckPathRules(const char* text) {
  String file = GetFileNamePart(text);
  String dir = GetDirectoryPart(text);
  // Both halves are pieces of the text; neither is longer than it.
  size_t n = strlen(text);
  if (file.length() > n || dir.length() > n) abort();
  if (dir.length() && !strstr(text, dir.c_str())) abort();
  if (file.length() && !strstr(text, file.c_str())) abort();
  // A name taken as safe never climbs out: no ".." component survives, and
  // there is no drive or stream colon.
  std::string name(text);
  for (char& c : name)
    if (c == '/') c = '\\';
  if (EntryNameIsSafe(name.c_str())) {
    if (strchr(text, ':')) abort();
    size_t start = 0;
    while (start <= name.size()) {
      size_t end = name.find('\\', start);
      if (end == std::string::npos) end = name.size();
      if (name.compare(start, end - start, "..") == 0) abort();
      start = end + 1;
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_path.empty()) Setup();
  if (size > 1 << 16) return 0;
  FILE* f = fopen(g_path.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);

  std::string* expected = new std::string[size + 1];
  size_t count = 0;
  ExpectedLines(data, size, expected, &count);

  if (!OpenFileForReading(2, g_path.c_str())) abort();
  for (size_t i = 0; i < count; ++i) {
    String line = ReadTextLine(2);
    if (line.length() != expected[i].size() || memcmp(line.c_str(), expected[i].data(), line.length()) != 0) {
      fprintf(stderr, "line %zu differs\n", i);
      abort();
    }
    CheckPathRules(line.c_str());
  }
  // Past the last line the layer gives empty lines only.
  if (!ReadTextLine(2).empty()) abort();
  CloseFileObject(2);

  std::string whole(reinterpret_cast<const char*>(data), size);
  CheckPathRules(whole.c_str());
  delete[] expected;
  return 0;
}
