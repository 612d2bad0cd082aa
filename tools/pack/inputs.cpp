#include "inputs.h"

#include <system_error>

#include "failure.h"
#include "limits.h"

namespace pack {

uint32_t FileAttributes(const FileFacts& facts) {
  uint32_t a = kAttrArchive;
  if (facts.readOnly) a |= kAttrReadOnly;
  if (facts.hidden) a |= kAttrHidden;
  return a;
}

namespace {

FileFacts FactsOrFail(const fs::path& path) {
  std::string error;
  FileFacts facts = ReadFileFacts(path, &error);
  if (facts.kind == FileKind::kMissing)
    Fail(DisplayPath(path), error.empty() ? "no such file or directory" : error);
  if (facts.kind == FileKind::kOther) Fail(DisplayPath(path), "is neither a file nor a directory");
  return facts;
}

std::string NameOrFail(const fs::path& path, const fs::path& component) {
  std::string utf8;
  if (!PathToUtf8(component, &utf8))
    Fail(DisplayPath(path), "its name is not valid text in the file system's encoding");
  return utf8;
}

// The output, left out wherever it turns up among the inputs. Most paths
// are told apart by their size, without asking the file system again.
struct Skip {
  fs::path path;
  bool exists = false;
  uint64_t size = 0;
  explicit Skip(const fs::path& p) : path(p) {
    std::string error;
    FileFacts facts = ReadFileFacts(p, &error);
    exists = facts.kind == FileKind::kFile;
    size = facts.size;
  }
  bool Is(const fs::path& other, const FileFacts& facts) const {
    if (!exists || facts.kind != FileKind::kFile || facts.size != size) return false;
    std::error_code ec;
    return fs::equivalent(other, path, ec);
  }
};

Entry FileEntry(const fs::path& path, const std::string& name, const FileFacts& facts) {
  Entry e;
  e.name = name;
  e.display = DisplayPath(path);
  e.source = path;
  e.size = facts.size;
  e.dosDateTime = facts.dosDateTime;
  e.attributes = FileAttributes(facts);
  return e;
}

void Walk(const fs::path& dir, const std::string& prefix, const Skip& skip, std::vector<Entry>* out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) Fail(DisplayPath(dir), "cannot be listed: " + ec.message());
  size_t children = 0;
  for (; it != end; it.increment(ec)) {
    const fs::path child = it->path();
    FileFacts facts = FactsOrFail(child);
    if (skip.Is(child, facts)) continue;
    ++children;
    std::string name = prefix + NameOrFail(child, child.filename());
    if (facts.kind == FileKind::kDirectory) {
      // A link to a directory may lead back up the tree; packing it twice
      // is never what was meant.
      if (facts.symlink) Fail(DisplayPath(child), "is a symbolic link to a directory, which is not followed");
      Walk(child, name + "/", skip, out);
    } else {
      out->push_back(FileEntry(child, name, facts));
    }
  }
  if (ec) Fail(DisplayPath(dir), "cannot be listed: " + ec.message());
  if (children == 0 && !prefix.empty()) {
    Entry e;
    e.name = prefix;
    e.display = DisplayPath(dir);
    e.directory = true;
    e.dosDateTime = FactsOrFail(dir).dosDateTime;
    e.attributes = kAttrDirectory;
    out->push_back(e);
  }
}

}  // namespace

void CollectInputs(const std::vector<fs::path>& inputs, const fs::path& skipPath, std::vector<Entry>* entries) {
  const Skip skip(skipPath);
  for (const fs::path& input : inputs) {
    FileFacts facts = FactsOrFail(input);
    if (facts.kind == FileKind::kDirectory) {
      Walk(input, "", skip, entries);
    } else if (!skip.Is(input, facts)) {
      // "dir/file" and "file" alike go in as "file".
      fs::path name = input.filename();
      entries->push_back(FileEntry(input, NameOrFail(input, name), facts));
    }
  }
}

}  // namespace pack
