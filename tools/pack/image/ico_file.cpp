// ============================================================================
// An .ico file: a 6-byte header (0, type 1, count), a directory of 16-byte
// entries (width, height, colours, reserved, planes, bit count, bytes,
// offset), and the images, each a PNG file or a bitmap without its file
// header whose height counts the colour rows and the mask rows. Windows
// picks an image by the directory and draws it by its own header, so the
// two must agree, and every byte they claim must be in the file.
// ============================================================================
#include "tools/pack/image/ico_file.h"

#include <stddef.h>

#include <algorithm>

#include "tools/pack/host/little_endian.h"
#include "tools/pack/text/thousands.h"

namespace pack {

namespace {

constexpr size_t kHeaderBytes = 6, kEntryBytes = 16;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | p[2] << 8 | p[3];
}

std::string Size(uint64_t w, uint64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// The directory gives 0 for 256, and for PNG images wider than that too.
bool SizeAgrees(uint8_t listed, uint64_t pixels) { return listed ? listed == pixels : pixels >= 256; }

bool CheckPng(const std::vector<unsigned char>& d, IconImage* image, std::string* problem) {
  // The signature, then IHDR: length 13, the name, width, height, bit
  // depth, colour type.
  if (d.size() < 8 + 8 + 13 || Be32(&d[8]) != 13 || d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R') {
    *problem = "is a PNG image without its header";
    return false;
  }
  const uint32_t width = Be32(&d[16]), height = Be32(&d[20]);
  const unsigned depth = d[24], colorType = d[25];
  if (width == 0 || height == 0) {
    *problem = "is a PNG image of no pixels";
    return false;
  }
  if (!SizeAgrees(image->width, width) || !SizeAgrees(image->height, height)) {
    *problem = "is " + Size(width, height) + " by its own header, but the directory says " +
               Size(IconPixels(image->width), IconPixels(image->height));
    return false;
  }
  const unsigned channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  if (image->planes == 0) image->planes = 1;
  if (image->bitCount == 0) image->bitCount = static_cast<uint16_t>(depth * channels);
  return true;
}

bool CheckBitmap(const std::vector<unsigned char>& d, IconImage* image, std::string* problem) {
  const size_t headerBytes = d.size() >= 4 ? Le32(&d[0]) : 0;
  // BITMAPINFOHEADER and its later, longer forms.
  if (headerBytes != 40 && headerBytes != 52 && headerBytes != 56 && headerBytes != 108 && headerBytes != 124) {
    *problem = "is neither a PNG image nor a bitmap";
    return false;
  }
  if (d.size() < headerBytes) {
    *problem = "is cut short inside its bitmap header";
    return false;
  }
  const int32_t width = static_cast<int32_t>(Le32(&d[4])), rows = static_cast<int32_t>(Le32(&d[8]));
  const unsigned planes = Le16(&d[12]), bits = Le16(&d[14]);
  const uint32_t compression = Le32(&d[16]), used = Le32(&d[32]);
  if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    *problem = "is a bitmap of " + std::to_string(planes) + " planes and " + std::to_string(bits) +
               " bits per pixel, which no icon has";
    return false;
  }
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) {
    *problem = "is a compressed bitmap, which no icon holds";
    return false;
  }
  // The height counts the colour rows and the mask rows below them.
  if (width <= 0 || width > 256 || rows <= 0 || rows % 2 || rows / 2 > 256) {
    *problem = "is a bitmap of " + std::to_string(width) + " by " + std::to_string(rows) +
               " rows, which is no icon's (its height counts the image and its mask)";
    return false;
  }
  const uint64_t height = static_cast<uint64_t>(rows) / 2;
  if (!SizeAgrees(image->width, width) || !SizeAgrees(image->height, height)) {
    *problem = "is " + Size(width, height) + " by its own header, but the directory says " +
               Size(IconPixels(image->width), IconPixels(image->height));
    return false;
  }
  uint64_t palette = used;
  if (bits <= 8 && (palette == 0 || palette > (1u << bits))) palette = 1u << bits;
  const uint64_t masks = compression == 3 && headerBytes == 40 ? 12 : 0;
  const uint64_t colourRow = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
  const uint64_t maskRow = (uint64_t{static_cast<uint32_t>(width)} + 31) / 32 * 4;
  const uint64_t needed = headerBytes + masks + 4 * palette + (colourRow + maskRow) * height;
  if (needed > d.size()) {
    *problem = "is cut short: a " + Size(width, height) + " bitmap of " + std::to_string(bits) +
               " bits per pixel takes " + Thousands(needed) + " bytes, the image has " + Thousands(d.size());
    return false;
  }
  if (image->planes == 0) image->planes = 1;
  if (image->bitCount == 0) image->bitCount = static_cast<uint16_t>(bits);
  return true;
}

}  // namespace

bool ReadIconFile(const std::vector<unsigned char>& bytes, std::vector<IconImage>* images, std::string* problem) {
  images->clear();
  if (bytes.size() < kHeaderBytes || Le16(&bytes[0]) != 0 || (Le16(&bytes[2]) != 1 && Le16(&bytes[2]) != 2)) {
    *problem = "is no icon file (.ico)";
    return false;
  }
  if (Le16(&bytes[2]) == 2) {
    *problem = "is a cursor file, not an icon";
    return false;
  }
  const size_t count = Le16(&bytes[4]);
  if (count == 0) {
    *problem = "holds no images";
    return false;
  }
  const size_t directoryEnd = kHeaderBytes + kEntryBytes * count;
  if (directoryEnd > bytes.size()) {
    *problem = "is cut short inside its directory of " + std::to_string(count) + " images";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* e = &bytes[kHeaderBytes + kEntryBytes * i];
    IconImage image;
    image.width = e[0];
    image.height = e[1];
    image.colorCount = e[2];
    image.reserved = e[3];
    image.planes = static_cast<uint16_t>(Le16(e + 4));
    image.bitCount = static_cast<uint16_t>(Le16(e + 6));
    const uint64_t size = Le32(e + 8), offset = Le32(e + 12);
    const std::string label = "image " + std::to_string(i + 1) + " (" +
                              Size(IconPixels(image.width), IconPixels(image.height)) + ") ";
    if (size == 0) {
      *problem = label + "has no bytes";
      return false;
    }
    if (offset < directoryEnd) {
      *problem = label + "claims to start at byte " + Thousands(offset) + ", inside the icon directory";
      return false;
    }
    if (offset + size > bytes.size()) {
      *problem = "is cut short or lies about its sizes: " + label + "claims bytes " + Thousands(offset) + " to " +
                 Thousands(offset + size) + ", the file has " + Thousands(bytes.size());
      return false;
    }
    image.data.assign(bytes.begin() + static_cast<ptrdiff_t>(offset),
                      bytes.begin() + static_cast<ptrdiff_t>(offset + size));
    image.png = image.data.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, image.data.begin());
    std::string why;
    if (!(image.png ? CheckPng(image.data, &image, &why) : CheckBitmap(image.data, &image, &why))) {
      *problem = label + why;
      return false;
    }
    images->push_back(std::move(image));
  }
  return true;
}

}  // namespace pack
