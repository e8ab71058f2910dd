#pragma once

// The size a picture has after the reduction, from its decoded size alone:
// the one rule that the image phase applies and that readers of the
// databases use to give a record, which stores no size, its true shape.

#include <cstdint>

namespace tarnpak {

// Source pictures this wide lose 25 columns on each side: 690 -> 640.
inline constexpr int kCroppedSourceWidth = 690;
inline constexpr int kCropLeftColumns = 25;
inline constexpr int kCroppedWidth = 640;

struct ReducedSize {
  int16_t width = 0;
  int16_t height = 0;
  int first_column = 0;  // source column where the reduction starts reading
};

// The reduced size of a decoded `width` x `height` picture: a quarter each
// way, remainders dropped, after the crop of 690-wide sources. The sizes are
// the decoder's signed 16-bit fields and shift arithmetically.
ReducedSize ReduceSize(int16_t width, int16_t height);

// Bytes of the packed picture of a reduced size: two pixels a byte, the
// product taken as a signed 32-bit number, 0 when it is not positive.
int32_t PackedLength(int16_t reduced_width, int16_t reduced_height);

}  // namespace tarnpak
