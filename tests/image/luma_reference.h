#pragma once

// A plain decoder written straight from the format rules: one bit at a time,
// each code compared with the entries of its length, the transform without
// any short cut. The fast decoder must give the same bytes on sound streams.

#include <cstdint>
#include <vector>

namespace tarnpak::testing {

struct ReferenceEntry {
  uint16_t code;
  uint16_t symbol;
};

// Tables outlive one stream, as the real decoder's do.
struct ReferenceState {
  float quant[2][64] = {};
  std::vector<ReferenceEntry> dc[2];
  std::vector<ReferenceEntry> ac[2];
};

struct ReferencePicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Decodes a sound stream (from its first byte, the header already removed).
ReferencePicture ReferenceDecode(ReferenceState& state, const std::vector<uint8_t>& stream);

}  // namespace tarnpak::testing
