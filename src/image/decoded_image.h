#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnpak {

// The ImageGroup of a picture: how it is packed and whether it has a mask.
enum ImageGroup : uint8_t {
  kPlainGroup = 0,
  kMaskGroup = 1,
  kSGroup = 2,
};

inline constexpr size_t kPixelBufferSize = 1048576;  // bytes: the largest decoded picture
inline constexpr size_t kFileBufferSize = 262144;    // bytes read from a c18 file at most
inline constexpr size_t kC18HeaderSize = 20;         // bytes before the JPEG stream

// The working record of one picture: decoded, reduced and packed in place.
struct DecodedImage {
  const uint8_t* stream = nullptr;      // first byte of the JPEG stream (byte 20 of the file)
  const uint8_t* stream_end = nullptr;  // one past the last byte read from the file
  uint8_t* pixels = nullptr;            // kPixelBufferSize bytes, row-major luminance
  int16_t width = 0;
  int16_t height = 0;
  uint8_t group = kMaskGroup;
};

// Bytes of a picture of width x height reduced pixels once packed: two pixels
// a byte, pairs running across row ends, an odd last pixel left out. The
// product is taken as a signed 32-bit number (the sizes are 16-bit); an empty
// or negative size packs to nothing.
constexpr int32_t PackedLength(int32_t width, int32_t height) {
  const int32_t product = width * height;
  return product > 0 ? product / 2 : 0;
}

// The packed length of a reduced picture.
constexpr int32_t PackedLength(const DecodedImage& image) { return PackedLength(image.width, image.height); }

}  // namespace tarnpak
