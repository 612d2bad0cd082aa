#include "tools/pack/host/held_file.h"

#include <memory>

#include "tools/pack/host/failure.h"

namespace pack {

namespace {
constexpr size_t kChunk = 256 * 1024;
}  // namespace

HeldFile::HeldFile(const fs::path& path, const char* what) : path_(path), name_(DisplayPath(path)) {
  // Looked at by name first for the messages of a file that is not there
  // or is no file (a FIFO is never opened); what counts from then on is
  // what the open gives.
  std::string error;
  const FileFacts facts = ReadFileFacts(path, &error);
  if (facts.kind == FileKind::kMissing) Fail(name_, error.empty() ? "no such file" : error);
  if (facts.kind != FileKind::kFile) Fail(name_, NotAFile(facts, what));
  if (!file_.Open(path, &error) || !file_.Stamp(&stamp_, &error)) Fail(name_, error);
}

void HeldFile::ReadAt(uint64_t offset, unsigned char* out, size_t count) {
  size_t got = 0;
  std::string error;
  if (!file_.ReadAt(offset, out, count, &got, &error)) Fail(name_, "cannot be read: " + error);
  if (got < count) Fail(name_, "shrank while it was being packed");
}

ByteSource HeldFile::Source() {
  return ByteSource(size(), [this](uint64_t offset, size_t count, std::vector<unsigned char>* out) {
    out->resize(count);
    ReadAt(offset, out->data(), count);
  });
}

std::vector<unsigned char> HeldFile::ReadWhole() {
  std::vector<unsigned char> bytes(static_cast<size_t>(size()));
  if (!bytes.empty()) ReadAt(0, bytes.data(), bytes.size());
  return bytes;
}

void HeldFile::CopyTo(const std::function<void(const unsigned char* data, size_t size)>& chunk) {
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
  for (uint64_t at = 0; at < size();) {
    const size_t n = size() - at < kChunk ? static_cast<size_t>(size() - at) : kChunk;
    ReadAt(at, buffer.get(), n);
    chunk(buffer.get(), n);
    at += n;
  }
}

void HeldFile::CheckUnchanged() {
  std::string error;
  if (!StillAsFound(file_, stamp_, path_, &error)) Fail(name_, error);
}

bool HeldFile::Runnable() { return file_.OwnerMayRun(); }

}  // namespace pack
