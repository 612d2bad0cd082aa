// An icon file (.ico) as --icon takes it: its directory and each image's
// bytes, checked against what the images themselves say, so that the
// packed file never carries an icon that Windows would draw wrong or not
// at all.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace pack {

struct IconImage {
  // As the icon directory gives them (width and height 0 mean 256), with
  // planes and bit count that the directory leaves 0 taken from the image.
  uint8_t width = 0, height = 0, colorCount = 0, reserved = 0;
  uint16_t planes = 0, bitCount = 0;
  bool png = false;  // a PNG image, else a device-independent bitmap
  std::vector<unsigned char> data;  // the image exactly as the file holds it
};

// The images of the icon file's bytes, in the file's order. On failure,
// false and the reason for the one line ("is cut short: ...").
bool ReadIconFile(const std::vector<unsigned char>& bytes, std::vector<IconImage>* images, std::string* problem);

// The pixels an image's width or height byte stands for.
inline unsigned IconPixels(uint8_t size) { return size ? size : 256; }

}  // namespace pack
