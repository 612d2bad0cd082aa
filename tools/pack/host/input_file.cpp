#include "tools/pack/host/input_file.h"

namespace pack {

const char* StampChange(const FileStamp& then, const FileStamp& now) {
  const bool compared = then.identity.known && now.identity.known;
  if (compared && !SameFile(then.identity, now.identity))
    return "was replaced by another file while it was being packed";
  if (now.size == then.size && now.modified == then.modified) return "";
  // Without both identities a change of size or time may as well be
  // another file in its place.
  if (!compared) return "was changed or replaced while it was being packed";
  if (now.size > then.size) return "grew while it was being packed";
  if (now.size < then.size) return "shrank while it was being packed";
  return "was written to while it was being packed";
}

bool StillAsFound(InputFile& file, const FileStamp& found, const fs::path& path, std::string* error) {
  FileStamp read, named;
  if (!file.Stamp(&read, error)) return false;
  const char* change = StampChange(found, read);
  if (!*change) {
    if (!ReadFileStamp(path, &named, error)) return false;
    change = StampChange(read, named);
  }
  *error = change;
  return !*change;
}

}  // namespace pack
