// What stands in front of the package archive: the stub's executable image.
// A packed file starts with one of our stubs, a PE for Windows (or, for the
// Linux launcher, an ELF program); where its own data ends, whether its
// version resource names it ours, and where Authenticode put a signature.
#pragma once
#include <stdint.h>

#include <string>

#include "byte_file.h"

namespace pack {

enum class ImageKind { kPe, kElf };

struct ImageFacts {
  ImageKind kind = ImageKind::kPe;
  std::string description;  // "PE32 for i386, GUI"
  uint64_t imageEnd = 0;    // the end of the headers' and sections' data
  // The version resource (PE only).
  bool hasVersion = false;
  std::string productName, productVersion, fileVersion;
  bool ours = false;  // ProductName "zipstub"
  // The Authenticode certificate table (the PE's security directory); a
  // size of 0 when there is none.
  uint64_t certificateOffset = 0;
  uint64_t certificateSize = 0;
};

// What the image is read for, which the messages name: the front of a
// packed file, or a stub to pack onto.
enum class ImageRole { kPackedFile, kStub };

// Throws Failure naming the file when it starts with neither, or when it
// is not whole: cut short inside its headers, or before the sections' (the
// program and section headers') data ends.
ImageFacts ReadImageFacts(ByteFile& file, ImageRole role = ImageRole::kPackedFile);

}  // namespace pack
