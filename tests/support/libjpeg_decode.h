#pragma once

// libjpeg's own greyscale decode of a JPEG stream in memory: what the tests
// compare the converter's decoder with, and what the benchmarks time it
// against. Errors come back as text; nothing here exits or throws.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarnpak::testing {

// Which inverse transform libjpeg runs: its default integer one, or its
// floating-point one, which lies closest to the converter's single-precision
// transform.
enum class LibjpegTransform { kInteger, kFloat };

struct LibjpegFrame {
  int width = 0;
  int height = 0;
  std::string problem;  // libjpeg's error, or its first warning; empty when it decoded cleanly
  bool failed = false;  // an error (not a warning) ended the decode; the pixels are not to be used
};

// Decodes `stream` (the luminance only, no colour conversion) row by row
// into `pixels`, which grows to at least width x height bytes and never
// shrinks, so that one buffer serves a run of decodes without allocating.
LibjpegFrame DecodeGreyInto(std::span<const uint8_t> stream, std::vector<uint8_t>& pixels,
                            LibjpegTransform transform = LibjpegTransform::kInteger);

struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // exactly width x height; empty after an error
  std::string problem;          // as in LibjpegFrame
};

GreyPicture DecodeWithLibjpeg(std::span<const uint8_t> stream, LibjpegTransform transform = LibjpegTransform::kInteger);

}  // namespace tarnpak::testing
