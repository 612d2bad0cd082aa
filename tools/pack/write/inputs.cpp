#include "tools/pack/write/inputs.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "tools/pack/host/failure.h"
#include "tools/pack/rules/limits.h"
#include "tools/pack/write/work_queue.h"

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

// The output as it stands before packing, by identity.
struct Output {
  fs::path path;
  FileIdentity identity;
  uint64_t size = 0;
};

// Every other way for the output to be an input is refused before the
// inputs are read (output_path.h); what is left is a hard link to it. Only
// a file of the output's size can be one, so that the identity of the
// others (an open of each on Windows) is never asked for.
void RefuseIfOutput(const fs::path& path, const FileFacts& facts, const Output& output) {
  if (!output.identity.known || facts.kind != FileKind::kFile || facts.size != output.size) return;
  if (SameFile(facts.identity.known ? facts.identity : ReadFileIdentity(path), output.identity))
    Fail(DisplayPath(path), "is the output " + DisplayPath(output.path) +
                                " under another name (a hard link); packing would replace it");
}

Entry FileEntry(fs::path::string_type source, std::string name, const FileFacts& facts) {
  Entry e;
  e.name = std::move(name);
  e.source = std::move(source);
  e.size = facts.size;
  e.stamp.identity = facts.identity;
  e.stamp.size = facts.size;
  e.stamp.modified = facts.modified;
  e.dosDateTime = facts.dosDateTime;
  e.attributes = FileAttributes(facts);
  return e;
}

// ---- The walk -------------------------------------------------------------------
// Directories are listed, and their children looked at, on several threads
// (a tree of small files spends most of its planning here, in the file
// system's calls). What each part found is kept in its place in the tree,
// so that the entries, and the first failure, come out in the order of a
// walk on one thread: depth first, each directory's children by the bytes
// of their names.

struct Listing;

// What one child of a directory gave: an entry, a directory to go into, or
// the failure that ends packing if no earlier one does.
struct Found {
  Entry entry;
  std::unique_ptr<Listing> directory;
  std::string failure;
};

struct Listing {
  fs::path path;
  std::string prefix;   // its entry name with '/', "" for an input
  std::string failure;  // it cannot be listed
  bool emptyEntry = false;  // an empty directory below an input: its entry
  Entry entry;
  // The children's paths in native form; each becomes its entry's source.
  std::vector<fs::path::string_type> children;
  std::vector<std::vector<Found>> parts;  // the children's findings, by range
};

// Children looked at by one task: few enough that one wide directory is
// shared out, many enough that the queue's cost stays small.
constexpr size_t kChildrenPerTask = 64;

class Walk {
 public:
  explicit Walk(const Output& output) : output_(output) {}

  static std::unique_ptr<Listing> NewListing(const fs::path& path, std::string prefix) {
    std::unique_ptr<Listing> l(new Listing);
    l->path = path;
    l->prefix = std::move(prefix);
    return l;
  }

  void List(Listing* l, WorkQueue* queue) {
    try {
      std::error_code ec;
      fs::directory_iterator it(l->path, ec), end;
      if (ec) Fail(DisplayPath(l->path), "cannot be listed: " + ec.message());
      for (; it != end; it.increment(ec)) l->children.push_back(it->path().native());
      if (ec) Fail(DisplayPath(l->path), "cannot be listed: " + ec.message());
      // By name, not as the file system lists them: the first failure is
      // then the same on any file system, and the archive's order (by the
      // stored names) is mostly this one, so that few entries move when it
      // is sorted.
      std::sort(l->children.begin(), l->children.end());
      if (l->children.empty() && !l->prefix.empty()) {
        l->emptyEntry = true;
        l->entry.name = l->prefix;
        l->entry.source = l->path.native();
        l->entry.directory = true;
        l->entry.dosDateTime = FactsOrFail(l->path).dosDateTime;
        l->entry.attributes = kAttrDirectory;
      }
    } catch (const Failure& f) {
      l->failure = f.message;
      return;
    }
    l->parts.resize((l->children.size() + kChildrenPerTask - 1) / kChildrenPerTask);
    for (size_t part = 0; part < l->parts.size(); ++part)
      queue->Add([this, l, part](WorkQueue* q) { LookAt(l, part, q); });
  }

  // The children of one range: each a file's entry or a directory to list.
  void LookAt(Listing* l, size_t part, WorkQueue* queue) {
    std::vector<Found>& found = l->parts[part];
    const size_t end = std::min(l->children.size(), (part + 1) * kChildrenPerTask);
    found.reserve(end - part * kChildrenPerTask);
    for (size_t i = part * kChildrenPerTask; i < end; ++i) {
      const fs::path child(l->children[i]);
      found.emplace_back();
      try {
        std::string name = l->prefix + NameOrFail(child, child.filename());
        FileFacts facts = FactsOrFail(child);
        RefuseIfOutput(child, facts, output_);
        if (facts.kind == FileKind::kDirectory) {
          // A link to a directory may lead back up the tree; packing it
          // twice is never what was meant.
          if (facts.symlink) Fail(DisplayPath(child), "is a symbolic link to a directory, which is not followed");
          found.back().directory = NewListing(child, name + "/");
          Listing* sub = found.back().directory.get();
          queue->Add([this, sub](WorkQueue* q) { List(sub, q); });
        } else {
          found.back().entry = FileEntry(std::move(l->children[i]), std::move(name), facts);
        }
      } catch (const Failure& f) {
        // What comes after it in this directory no longer matters.
        found.back().failure = f.message;
        return;
      }
    }
  }

  // How many entries Gather gives at most (up to the first failure).
  static size_t Count(const Listing& l) {
    size_t n = l.emptyEntry ? 1 : 0;
    for (const std::vector<Found>& part : l.parts)
      for (const Found& f : part) n += Count(f);
    return n;
  }
  static size_t Count(const Found& f) { return f.directory ? Count(*f.directory) : 1; }

  // The entries in the order of the walk on one thread; throws its first
  // failure.
  static void Gather(Listing* l, std::vector<Entry>* out) {
    if (!l->failure.empty()) throw Failure{l->failure};
    if (l->emptyEntry) out->push_back(std::move(l->entry));
    for (std::vector<Found>& part : l->parts)
      for (Found& f : part) Gather(&f, out);
  }
  static void Gather(Found* f, std::vector<Entry>* out) {
    if (!f->failure.empty()) throw Failure{f->failure};
    if (f->directory)
      Gather(f->directory.get(), out);
    else
      out->push_back(std::move(f->entry));
  }

 private:
  const Output& output_;
};

}  // namespace

void CollectInputs(const std::vector<fs::path>& inputs, const fs::path& output, unsigned threads,
                   std::vector<Entry>* entries) {
  std::string error;
  const FileFacts outputFacts = ReadFileFactsAndIdentity(output, &error);
  Output out;
  out.path = output;
  if (outputFacts.kind == FileKind::kFile) {
    out.identity = outputFacts.identity;
    out.size = outputFacts.size;
  }
  Walk walk(out);
  // The inputs in their order: each a file's entry or a directory to walk.
  std::vector<Found> given(inputs.size());
  WorkQueue::Run(threads, [&](WorkQueue* queue) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      const fs::path& input = inputs[i];
      try {
        FileFacts facts = FactsOrFail(input);
        RefuseIfOutput(input, facts, out);
        if (facts.kind == FileKind::kDirectory) {
          given[i].directory = Walk::NewListing(input, "");
          Listing* root = given[i].directory.get();
          queue->Add([&walk, root](WorkQueue* q) { walk.List(root, q); });
        } else {
          // "dir/file" and "file" alike go in as "file".
          given[i].entry = FileEntry(input.native(), NameOrFail(input, input.filename()), facts);
        }
      } catch (const Failure& f) {
        given[i].failure = f.message;
        break;
      }
    }
  });
  size_t count = entries->size();
  for (const Found& f : given) count += Walk::Count(f);
  entries->reserve(count);
  for (Found& f : given) Walk::Gather(&f, entries);
}

}  // namespace pack
