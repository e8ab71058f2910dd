#pragma once

#include <array>
#include <cstdint>

namespace tarnpak::inspect {

// A 5 x 7 bitmap font for printable ASCII, drawn for labelling contact
// sheets. Row r of a glyph holds its pixels in bits 4 (left) to 0 (right).
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = kGlyphWidth + 1;

using Glyph = std::array<uint8_t, kGlyphHeight>;

// The glyph of `c`; a hollow box for anything outside 0x20 to 0x7E.
const Glyph& GlyphOf(char c);

}  // namespace tarnpak::inspect
