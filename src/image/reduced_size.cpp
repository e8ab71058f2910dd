/*
 * Turns a decoded size into the reduced one, and that into a byte count, by integer arithmetic
 * without state.
 */
#include "image/reduced_size.h"

namespace tarnpak {

ReducedSize ReduceSize(int16_t width, int16_t height) {
  ReducedSize reduced;
  int effective_width = width;
  if (width == kCroppedSourceWidth) {
    reduced.first_column = kCropLeftColumns;
    effective_width = kCroppedWidth;
  }
  reduced.width = static_cast<int16_t>(effective_width >> 2);
  reduced.height = static_cast<int16_t>(height >> 2);
  return reduced;
}

int32_t PackedLength(int16_t reduced_width, int16_t reduced_height) {
  const int32_t product = int32_t{reduced_width} * int32_t{reduced_height};
  // An odd product loses its last pixel: 5 x 3 gives 15 / 2 = 7 bytes.
  return product > 0 ? product / 2 : 0;
}

}  // namespace tarnpak
