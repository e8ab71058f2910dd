#include "image/image_reduce.h"

#include <cstdint>

namespace tarnpak {

void ReduceImage(DecodedImage& image) {
  const int source_width = image.width;
  int start = 0;
  int effective_width = source_width;
  if (source_width == kCroppedSourceWidth) {
    start = kCropLeftColumns;
    effective_width = kCroppedWidth;
  }
  const int16_t height = static_cast<int16_t>(image.height >> 2);
  const int16_t width = static_cast<int16_t>(effective_width >> 2);
  image.height = height;
  image.width = width;
  uint8_t* pixels = image.pixels;
  for (int i = 0; i < height; ++i) {
    const uint8_t* rows = pixels + static_cast<size_t>(4 * i) * static_cast<size_t>(source_width) + start;
    uint8_t* out = pixels + static_cast<size_t>(i) * static_cast<size_t>(width);
    for (int j = 0; j < width; ++j) {
      const uint8_t* block = rows + 4 * j;
      unsigned sum = 0;
      for (int r = 0; r < 4; ++r) {
        const uint8_t* row = block + static_cast<size_t>(r) * static_cast<size_t>(source_width);
        sum += unsigned{row[0]} + row[1] + row[2] + row[3];
      }
      // Written after its block was read; later blocks lie after it.
      out[j] = static_cast<uint8_t>(sum >> 4);
    }
  }
}

namespace {

int32_t PackedLength(const DecodedImage& image) {
  const int32_t product = int32_t{image.width} * int32_t{image.height};
  return product > 0 ? product / 2 : 0;
}

uint8_t MaskedNibble(uint8_t luminance, uint8_t mask) {
  return mask != 0 ? 0 : static_cast<uint8_t>((255 - luminance) / 18 + 1);
}

}  // namespace

void PackImage(DecodedImage& picture, DecodedImage& mask) {
  ReduceImage(picture);
  uint8_t* pixels = picture.pixels;
  const int32_t n = PackedLength(picture);
  if (picture.group == kMaskGroup) {
    ReduceImage(mask);
    const int32_t product = int32_t{mask.width} * int32_t{mask.height};
    const int32_t mask_count = product > 0 ? product : 0;
    const uint8_t* alpha = mask.pixels;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t first = 2 * i;
      const int32_t second = first + 1;
      const uint8_t high = MaskedNibble(pixels[first], first < mask_count ? alpha[first] : 0);
      const uint8_t low = MaskedNibble(pixels[second], second < mask_count ? alpha[second] : 0);
      pixels[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t first = pixels[2 * i];
    const uint8_t second = pixels[2 * i + 1];
    pixels[i] = static_cast<uint8_t>(~((first & 0xF0) | (second >> 4)));
  }
}

}  // namespace tarnpak
