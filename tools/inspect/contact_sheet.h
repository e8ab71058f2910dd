#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tarnpak::inspect {

// One picture for the sheet: its nibbles (one per pixel, row-major), or
// nothing when its record could not be shown, which the sheet marks.
struct SheetPicture {
  std::string_view name;
  int width = 0;
  int height = 0;
  bool masked = false;  // nibble 0 is transparent
  bool shown = false;
  std::string_view note;  // shown in the cell of a picture that is not shown
  std::vector<uint8_t> nibbles;
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // three bytes per pixel, row-major
};

inline constexpr int kSheetColumns = 8;
// Keeps a sheet of 416 cells within a few hundred MiB whatever --width says.
inline constexpr int kMaxCellSide = 640;

// Lays the pictures out in rows of kSheetColumns cells, each as large as the
// largest picture (at least 160 x 120, at most kMaxCellSide each way, larger
// pictures clipped) with the name beneath it in the built-in font. Transparent pixels show a checkerboard in two tints
// that no grey level has.
void DrawContactSheet(std::span<const SheetPicture> pictures, RgbImage& sheet);

// The colours the sheet uses, for anyone reading a sheet back.
inline constexpr uint8_t kCheckerLight[3] = {0xE8, 0xC8, 0xF0};
inline constexpr uint8_t kCheckerDark[3] = {0xB8, 0x98, 0xD0};
inline constexpr int kCheckerSquare = 8;

}  // namespace tarnpak::inspect
