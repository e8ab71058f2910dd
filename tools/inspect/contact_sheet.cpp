/*
 * Draws a grid of pictures into one RGB image. DrawContactSheet settles one cell size from the
 * shown pictures, allocates and fills the sheet, then draws each cell with DrawPicture and the
 * name beneath it with DrawLabel. Both write their pixels through Put, which drops those outside
 * the sheet, so the drawing loops need no bounds checks of their own.
 */
#include "inspect/contact_sheet.h"

#include <algorithm>

#include "inspect/picture.h"
#include "inspect/tiny_font.h"

namespace tarnpak::inspect {
namespace {

constexpr int kGutter = 4;
constexpr int kLabelHeight = kGlyphHeight + 4;
constexpr uint8_t kBackground[3] = {0x30, 0x30, 0x38};
constexpr uint8_t kLabelInk[3] = {0xF0, 0xF0, 0xF0};
constexpr uint8_t kUnshown[3] = {0x70, 0x20, 0x20};

void Put(RgbImage& image, int x, int y, const uint8_t colour[3]) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  uint8_t* at =
      image.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
  at[0] = colour[0];
  at[1] = colour[1];
  at[2] = colour[2];
}

// max_width is a right edge in sheet coordinates, not a length: callers pass the cell's x plus its
// width. The first glyph that would cross it ends the label.
void DrawLabel(RgbImage& image, int x, int y, int max_width, std::string_view text) {
  for (const char c : text) {
    if (x + kGlyphWidth > max_width) return;
    const Glyph& glyph = GlyphOf(c);
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (glyph[static_cast<size_t>(row)] & (0x10 >> column)) Put(image, x + column, y + row, kLabelInk);
      }
    }
    x += kGlyphAdvance;
  }
}

void DrawPicture(RgbImage& image, int x0, int y0, int cell_width, int cell_height, const SheetPicture& picture) {
  if (!picture.shown) {
    for (int y = 0; y < cell_height; ++y) {
      for (int x = 0; x < cell_width; ++x) Put(image, x0 + x, y0 + y, kUnshown);
    }
    DrawLabel(image, x0 + 4, y0 + 4, x0 + cell_width, picture.note);
    return;
  }
  for (int y = 0; y < std::min(picture.height, cell_height); ++y) {
    for (int x = 0; x < std::min(picture.width, cell_width); ++x) {
      // The row stride is the picture's own width, not the clipped one, so a picture wider than
      // its cell still reads from the right rows.
      const uint8_t nibble =
          picture.nibbles[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)];
      if (picture.masked && nibble == 0) {
        const bool light = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 == 0;
        Put(image, x0 + x, y0 + y, light ? kCheckerLight : kCheckerDark);
      } else {
        const uint8_t grey = NibbleGrey(nibble);
        const uint8_t colour[3] = {grey, grey, grey};
        Put(image, x0 + x, y0 + y, colour);
      }
    }
  }
}

}  // namespace

void DrawContactSheet(std::span<const SheetPicture> pictures, RgbImage& sheet) {
  int cell_width = kStandardWidth;
  int cell_height = kStandardHeight;
  for (const SheetPicture& picture : pictures) {
    // A picture that is not shown has no say in the cell size.
    if (!picture.shown) continue;
    cell_width = std::max(cell_width, picture.width);
    cell_height = std::max(cell_height, picture.height);
  }
  cell_width = std::min(cell_width, kMaxCellSide);
  cell_height = std::min(cell_height, kMaxCellSide);
  const int count = static_cast<int>(pictures.size());
  const int columns = std::clamp(count, 1, kSheetColumns);
  // Rounds up: 9 pictures give (9 + 7) / 8 = 2 rows. With no pictures the sheet is still one empty
  // cell, never a zero-sized image.
  const int rows = std::max(1, (count + kSheetColumns - 1) / kSheetColumns);
  const int pitch_x = cell_width + kGutter;
  const int pitch_y = cell_height + kLabelHeight + kGutter;
  // Each pitch holds the gutter after its cell, and the extra one is the gutter before the first:
  // one 160-wide cell gives 4 + 164 = 168.
  sheet.width = kGutter + columns * pitch_x;
  sheet.height = kGutter + rows * pitch_y;
  sheet.rgb.resize(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 3);
  for (size_t i = 0; i < sheet.rgb.size(); i += 3)
    std::copy_n(kBackground, 3, sheet.rgb.begin() + static_cast<long>(i));

  for (int i = 0; i < count; ++i) {
    const int x = kGutter + (i % kSheetColumns) * pitch_x;
    const int y = kGutter + (i / kSheetColumns) * pitch_y;
    const SheetPicture& picture = pictures[static_cast<size_t>(i)];
    DrawPicture(sheet, x, y, cell_width, cell_height, picture);
    DrawLabel(sheet, x, y + cell_height + 2, x + cell_width, picture.name);
  }
}

}  // namespace tarnpak::inspect
