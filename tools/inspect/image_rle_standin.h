#pragma once

// Stand-in for the converter's ImageRle decoder until it lands in
// image/image_rle.h; same declaration, removed then.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnpak {

struct RleDecodeResult {
  size_t written;
  size_t consumed;
  const char* problem;
};

RleDecodeResult DecodeImageRle(std::span<const uint8_t> record, std::span<uint8_t> out);

}  // namespace tarnpak
