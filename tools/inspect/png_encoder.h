#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarnpak::inspect {

// A picture as 16 grey levels: one nibble per pixel, row-major, written as a
// 4-bit palette PNG whose index is the nibble itself (0 white to 15 black).
// With `transparent_zero`, index 0 is fully transparent.
std::string EncodeNibblePng(std::span<const uint8_t> nibbles, int width, int height, bool transparent_zero,
                            std::vector<uint8_t>& png);

// Three bytes per pixel, row-major.
std::string EncodeRgbPng(std::span<const uint8_t> rgb, int width, int height, std::vector<uint8_t>& png);

}  // namespace tarnpak::inspect
