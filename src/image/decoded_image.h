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

}  // namespace tarnpak
