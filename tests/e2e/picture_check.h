#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/libjpeg_decode.h"

namespace tarnpak::e2e {

using testing::GreyPicture;

// A picture as libjpeg decodes a c18 file's stream (from byte 20) to
// greyscale, with its floating-point inverse transform.
GreyPicture DecodeWithLibjpeg(const std::vector<uint8_t>& file);

// What the marker segments of a c18 file's stream say, for the checks of
// the generated tree.
struct StreamLayout {
  int sof0 = 0;          // baseline frame headers
  int other_frames = 0;  // any other SOFn
  int scans = 0;
  int restart_definitions = 0;
  int restart_markers = 0;  // RSTn inside entropy-coded data
  int comments = 0;
  bool table_precision_8 = true;
  bool ends_with_eoi = false;
  int components = 0;
  uint8_t sampling[3] = {0, 0, 0};
  uint8_t quant_table[3] = {0, 0, 0};     // Tq of each frame component
  int scan_components = 0;                // Ns of the scan
  uint8_t huffman_tables[3] = {0, 0, 0};  // Td << 4 | Ta of each scan component
  int width = 0, height = 0;
  std::string problem;
};

StreamLayout InspectStream(const std::vector<uint8_t>& file);

// The model's own run-length code, from the format's table alone (not the
// converter's image_rle). A record decoded; `problem` is set for a
// missing end byte, a control byte 0xFE or a length that is not the bytes up
// to the end byte rounded up to even.
struct RleDecoding {
  std::vector<uint8_t> bytes;
  size_t encoded_length = 0;  // bytes up to and including the end byte
  std::string problem;
};

RleDecoding ModelDecodeImageRle(std::span<const uint8_t> record);

// The one encoding the run-length rules allow, end byte included, no fill.
std::vector<uint8_t> ModelEncodeImageRle(std::span<const uint8_t> input);

// Compares a decoded picture record with a packing of libjpeg's decode: each
// nibble the same grey level or one darker, transparency wherever the mask's
// block sum leaves no doubt. `mask` is null for pictures without one.
std::vector<std::string> ComparePacking(const std::string& name, std::span<const uint8_t> packed,
                                        const GreyPicture& picture, const GreyPicture* mask);

}  // namespace tarnpak::e2e
