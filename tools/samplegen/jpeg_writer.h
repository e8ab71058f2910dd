#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnpak::samplegen {

// How a picture's JPEG stream is sampled: colour with the luminance at 2x2,
// 2x1 or 1x1 against one Cb and one Cr block per MCU, or one grey component.
enum class Sampling : uint8_t { k2x2, k2x1, k1x1, kGrey };

// Pixels row-major, three bytes (RGB) or one byte (grey) per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<uint8_t> pixels;
};

struct JpegSettings {
  Sampling sampling = Sampling::k2x2;
  int quality = 80;
  bool optimize_huffman = false;  // per-picture Huffman tables in place of the standard ones
  bool comment = false;           // a COM segment before the tables
};

// A baseline JPEG stream from libjpeg: one SOF0 frame, one interleaved scan,
// no restart markers, 8-bit tables taken by component position (component 0
// with the luminance tables, 1 and 2 with the chroma tables).
std::string EncodeJpeg(const Picture& picture, const JpegSettings& settings);

// A c18 file: the 20-byte header and the stream.
std::string MakeC18File(const Picture& picture, const JpegSettings& settings, const std::string& stream);

}  // namespace tarnpak::samplegen
