#include "package/entry_path.h"

EntryPath SplitEntryName(char* converted, int keepPaths) {
  size_t length = 0;
  for (; converted[length]; ++length)
    if (converted[length] == '/') converted[length] = '\\';
  EntryPath p;
  p.isDirectory = length > 0 && converted[length - 1] == '\\' && keepPaths == 1;
  p.name = converted;
  for (size_t i = 0; keepPaths && i + 1 < length; ++i) {
    if (converted[i] == ':' && converted[i + 1] == '\\') {
      p.name = converted + i + 2;
      break;
    }
  }
  if (!keepPaths)
    for (size_t i = 0; i < length; ++i)
      if (converted[i] == '\\') p.name = converted + i + 1;
  p.length = length - static_cast<size_t>(p.name - converted);
  p.directoryLength = keepPaths ? p.length : 0;
  while (p.directoryLength > 0 && p.name[p.directoryLength - 1] != '\\') --p.directoryLength;
  return p;
}
