// Fuzz target: the input is the content of a start-name file, read line by
// line through the file layer, and each line (and the whole input as a
// string) goes through the path rules. Lines must come back as the input
// split at LF, CR LF, CR and NUL, with nothing lost or invented.
#include <ctype.h>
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
  // A name taken as safe never climbs out, by Windows' reading of it: ".."
  // and components that are ".." once their trailing dots and spaces are
  // gone step up, the rest step down. It holds no drive or stream colon, no
  // character that Windows file names cannot hold, and no device name.
  std::string name(text);
  for (char& c : name)
    if (c == '/') c = '\\';
  for (unsigned codePage : {1251u, 1252u}) {
    if (!EntryNameIsSafe(name.c_str(), codePage)) continue;
    if (strpbrk(text, ":\"<>|?*")) abort();
    for (const char* p = text; *p; ++p)
      if (static_cast<unsigned char>(*p) < 32) abort();
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
      size_t end = name.find('\\', start);
      if (end == std::string::npos) end = name.size();
      std::string part = name.substr(start, end - start);
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
      bool climbs = name.compare(start, end - start, "..") == 0 ||
                    (part.empty() && name.compare(start, 2, "..") == 0);
      if (climbs && --depth < 0) abort();
      if (!climbs && !part.empty()) ++depth;
      std::string stem = part.substr(0, part.find('.'));
      while (!stem.empty() && stem.back() == ' ') stem.pop_back();
      for (char& c : stem) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == device) abort();
      if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
          isdigit(static_cast<unsigned char>(stem[3])))
        abort();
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
