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

#include <zlib.h>

#include "tools/pack/host/little_endian.h"
#include "tools/pack/text/thousands.h"

namespace pack {

namespace {

constexpr size_t kHeaderBytes = 6, kEntryBytes = 16;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kCrcPiece = 64 * 1024;

uint32_t Be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | p[2] << 8 | p[3];
}

std::string Size(uint64_t w, uint64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// The directory gives 0 for 256, and for PNG images wider than that too.
bool SizeAgrees(uint8_t listed, uint64_t pixels) { return listed ? listed == pixels : pixels >= 256; }

bool SizesAgree(const IconListing& listed, uint64_t width, uint64_t height, std::string* problem) {
  if (SizeAgrees(listed.width, width) && SizeAgrees(listed.height, height)) return true;
  *problem = "is " + Size(width, height) + " by its own header, but the directory says " +
             Size(IconPixels(listed.width), IconPixels(listed.height));
  return false;
}

// Channels of a PNG colour type, or 0 for a depth it does not allow.
unsigned PngChannels(unsigned colorType, unsigned depth) {
  const bool small = depth == 1 || depth == 2 || depth == 4;
  switch (colorType) {
    case 0: return small || depth == 8 || depth == 16 ? 1 : 0;  // grey
    case 3: return small || depth == 8 ? 1 : 0;                 // palette
    case 2: return depth == 8 || depth == 16 ? 3 : 0;           // RGB
    case 4: return depth == 8 || depth == 16 ? 2 : 0;           // grey and alpha
    case 6: return depth == 8 || depth == 16 ? 4 : 0;           // RGBA
  }
  return 0;
}

bool CheckPng(const ByteSource& d, const IconListing& listed, IconImageFacts* facts, std::string* problem) {
  // Every chunk: length, type, data, the CRC-32 of type and data.
  uint64_t at = sizeof kPngSignature;
  bool sawHeader = false, sawData = false;
  std::vector<unsigned char> head, ihdr;
  for (;;) {
    if (!d.ReadExact(at, 8, &head)) {
      *problem = "is a PNG image cut short: it ends at byte " + Thousands(d.size()) + " before its IEND chunk";
      return false;
    }
    const uint32_t length = Be32(&head[0]);
    const std::string type(head.begin() + 4, head.end());
    if (length > 0x7FFFFFFF || uint64_t{length} + 4 > d.size() - at - 8) {
      *problem = "is a PNG image cut short: its " + type + " chunk of " + Thousands(length) +
                 " bytes runs past the image's " + Thousands(d.size());
      return false;
    }
    if (!sawHeader && (type != "IHDR" || length != 13)) {
      *problem = "is a PNG image without its header (IHDR)";
      return false;
    }
    if (!sawHeader) ihdr = d.Read(at + 8, length);
    // Of the type and the data, which follow each other.
    const uint32_t crc = Crc32Of(d, at + 4, 4 + uint64_t{length});
    std::vector<unsigned char> stored;
    d.ReadExact(at + 8 + length, 4, &stored);
    if (Be32(stored.data()) != crc) {
      *problem = "is a PNG image whose " + type + " chunk fails its CRC-32 check";
      return false;
    }
    sawHeader = true;
    sawData = sawData || type == "IDAT";
    at += 12 + uint64_t{length};
    if (type == "IEND") break;
  }
  if (!sawData) {
    *problem = "is a PNG image without pixels (no IDAT chunk)";
    return false;
  }
  const uint32_t width = Be32(&ihdr[0]), height = Be32(&ihdr[4]);
  const unsigned depth = ihdr[8], channels = PngChannels(ihdr[9], depth);
  if (width == 0 || height == 0) {
    *problem = "is a PNG image of no pixels";
    return false;
  }
  if (channels == 0) {
    *problem = "is a PNG image of colour type " + std::to_string(ihdr[9]) + " at " + std::to_string(depth) +
               " bits, which PNG does not have";
    return false;
  }
  if (!SizesAgree(listed, width, height, problem)) return false;
  facts->png = true;
  facts->width = width;
  facts->height = height;
  facts->bitCount = static_cast<uint16_t>(depth * channels);
  return true;
}

bool CheckBitmap(const ByteSource& d, const IconListing& listed, IconImageFacts* facts, std::string* problem) {
  const std::vector<unsigned char> first = d.Read(0, 4);
  const size_t headerBytes = first.size() == 4 ? Le32(first.data()) : 0;
  // BITMAPINFOHEADER and its later, longer forms.
  if (headerBytes != 40 && headerBytes != 52 && headerBytes != 56 && headerBytes != 108 && headerBytes != 124) {
    *problem = "is neither a PNG image nor a bitmap";
    return false;
  }
  std::vector<unsigned char> h;
  if (!d.ReadExact(0, headerBytes, &h)) {
    *problem = "is cut short inside its bitmap header";
    return false;
  }
  const int32_t width = static_cast<int32_t>(Le32(&h[4])), rows = static_cast<int32_t>(Le32(&h[8]));
  const unsigned planes = Le16(&h[12]), bits = Le16(&h[14]);
  const uint32_t compression = Le32(&h[16]), used = Le32(&h[32]);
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
  if (!SizesAgree(listed, static_cast<uint64_t>(width), height, problem)) return false;
  // Windows picks an image by the directory's depth and draws it by the
  // bitmap's: a directory that says 32 bits over 1 would be chosen wrongly.
  if (listed.bitCount && listed.bitCount != bits) {
    *problem = "is a bitmap of " + std::to_string(bits) + (bits == 1 ? " bit" : " bits") +
               " per pixel by its own header, but the directory says " + std::to_string(listed.bitCount);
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
  facts->png = false;
  facts->width = static_cast<uint32_t>(width);
  facts->height = static_cast<uint32_t>(height);
  facts->bitCount = static_cast<uint16_t>(bits);
  return true;
}

}  // namespace

uint32_t Crc32Of(const ByteSource& bytes, uint64_t offset, uint64_t count) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (uint64_t done = 0; done < count;) {
    const std::vector<unsigned char> piece =
        bytes.Read(offset + done, static_cast<size_t>(std::min<uint64_t>(kCrcPiece, count - done)));
    if (piece.empty()) break;
    crc = crc32(crc, piece.data(), static_cast<uInt>(piece.size()));
    done += piece.size();
  }
  return static_cast<uint32_t>(crc);
}

bool JudgeIconImage(const ByteSource& image, const IconListing& listed, IconImageFacts* facts, std::string* problem) {
  const std::vector<unsigned char> start = image.Read(0, sizeof kPngSignature);
  const bool png = start.size() == sizeof kPngSignature && std::equal(start.begin(), start.end(), kPngSignature);
  return png ? CheckPng(image, listed, facts, problem) : CheckBitmap(image, listed, facts, problem);
}

bool ReadIconFile(ByteSpan bytes, std::vector<IconImage>* images, std::string* problem) {
  images->clear();
  if (bytes.size < kHeaderBytes || Le16(&bytes.data[0]) != 0 ||
      (Le16(&bytes.data[2]) != 1 && Le16(&bytes.data[2]) != 2)) {
    *problem = "is no icon file (.ico)";
    return false;
  }
  if (Le16(&bytes.data[2]) == 2) {
    *problem = "is a cursor file, not an icon";
    return false;
  }
  const size_t count = Le16(&bytes.data[4]);
  if (count == 0) {
    *problem = "holds no images";
    return false;
  }
  const size_t directoryEnd = kHeaderBytes + kEntryBytes * count;
  if (directoryEnd > bytes.size) {
    *problem = "is cut short inside its directory of " + std::to_string(count) + " images";
    return false;
  }
  std::vector<std::string> labels;
  std::vector<std::pair<uint64_t, size_t>> starts;  // each image's offset, its index
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* e = &bytes.data[kHeaderBytes + kEntryBytes * i];
    IconImage image;
    image.width = e[0];
    image.height = e[1];
    image.colorCount = e[2];
    image.reserved = e[3];
    image.planes = static_cast<uint16_t>(Le16(e + 4));
    image.bitCount = static_cast<uint16_t>(Le16(e + 6));
    const uint64_t size = Le32(e + 8), offset = Le32(e + 12);
    labels.push_back("image " + std::to_string(i + 1) + " (" + Size(IconPixels(image.width), IconPixels(image.height)) +
                     ") ");
    if (size == 0) {
      *problem = labels[i] + "has no bytes";
      return false;
    }
    if (offset < directoryEnd) {
      *problem = labels[i] + "claims to start at byte " + Thousands(offset) + ", inside the icon directory";
      return false;
    }
    if (offset + size > bytes.size) {
      *problem = "is cut short or lies about its sizes: " + labels[i] + "claims bytes " + Thousands(offset) + " to " +
                 Thousands(offset + size) + ", the file has " + Thousands(bytes.size);
      return false;
    }
    image.data = {bytes.data + offset, static_cast<size_t>(size)};
    images->push_back(image);
    starts.push_back({offset, i});
  }
  // Images of their own bytes, before any is read: one file's bytes named by
  // many entries would make a packed icon many times the file.
  std::sort(starts.begin(), starts.end());
  for (size_t k = 1; k < starts.size(); ++k) {
    if (starts[k - 1].first + (*images)[starts[k - 1].second].data.size > starts[k].first) {
      const size_t a = std::min(starts[k - 1].second, starts[k].second);
      const size_t b = std::max(starts[k - 1].second, starts[k].second);
      *problem = "lies about its images: images " + std::to_string(a + 1) + " and " + std::to_string(b + 1) +
                 " share bytes";
      images->clear();
      return false;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    IconImage& image = (*images)[i];
    IconImageFacts facts;
    std::string why;
    if (!JudgeIconImage(MemorySource(image.data), {image.width, image.height, image.planes, image.bitCount}, &facts,
                        &why)) {
      *problem = labels[i] + why;
      images->clear();
      return false;
    }
    image.png = facts.png;
    if (image.planes == 0) image.planes = 1;
    if (image.bitCount == 0) image.bitCount = facts.bitCount;
  }
  return true;
}

}  // namespace pack
