// Icons: an icon file (.ico) as --icon takes it, and each image judged
// against what a directory says of it, the icon file's or, in a stub, an
// icon group's. One judge for both, so that the packed file never carries
// an icon that Windows would draw wrong or not at all, and the views say
// so of one made elsewhere.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/pack/host/byte_source.h"

namespace pack {

// More than the largest icons (256 pixels square at 32 bits, a few sizes)
// take many times over; it bounds what is read into memory.
constexpr uint64_t kMaxIconFileBytes = 64u << 20;

// What a directory entry says of an image: the icon file's, or an
// RT_GROUP_ICON's (width and height 0 mean 256; planes and bit count 0,
// that the image says).
struct IconListing {
  uint8_t width = 0, height = 0;
  uint16_t planes = 0, bitCount = 0;
};

// What the image says of itself.
struct IconImageFacts {
  bool png = false;
  uint32_t width = 0, height = 0;
  uint16_t bitCount = 0;  // the bitmap's, or the PNG's depth times its channels
};

// The image's own header against the listing: a bitmap of an icon's form
// (its height counting the mask rows) or a whole PNG file (every chunk
// there with its CRC-32, IHDR first, IEND last), of the listed size and,
// for a bitmap, depth. False with the reason ("is cut short: ...").
bool JudgeIconImage(const ByteSource& image, const IconListing& listed, IconImageFacts* facts, std::string* problem);

struct IconImage {
  // As the icon directory gives them, with planes and bit count that the
  // directory leaves 0 taken from the image.
  uint8_t width = 0, height = 0, colorCount = 0, reserved = 0;
  uint16_t planes = 0, bitCount = 0;
  bool png = false;  // a PNG image, else a device-independent bitmap
  ByteSpan data;     // the image exactly as the file holds it: a view of its bytes
};

// The images of the icon file's bytes (which must outlive them), in the
// file's order; no two may share bytes. On failure, false and the reason
// for the one line ("is cut short: ...").
bool ReadIconFile(ByteSpan bytes, std::vector<IconImage>* images, std::string* problem);

// The CRC-32 of count bytes at offset of bytes (fewer where they end),
// read a piece at a time: an image may be megabytes of a packed file.
uint32_t Crc32Of(const ByteSource& bytes, uint64_t offset, uint64_t count);

// The pixels an image's width or height byte stands for.
inline unsigned IconPixels(uint8_t size) { return size ? size : 256; }

}  // namespace pack
