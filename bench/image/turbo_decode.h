#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnpak::bench {

// libjpeg-turbo's own decode of a JPEG stream in memory to greyscale, row by
// row into `pixels` (width x height bytes): the yardstick of the benchmarks.
void DecodeWithTurbo(const uint8_t* stream, size_t size, uint8_t* pixels);

}  // namespace tarnpak::bench
