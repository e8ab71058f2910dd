#pragma once

// Reduction to a quarter in each direction and packing to two 4-bit pixels a
// byte, both in place in the picture's own pixel buffer.

#include "image/decoded_image.h"
#include "image/reduced_size.h"

namespace tarnpak {

// Averages every 4 x 4 block (sum >> 4) and sets width and height to the
// reduced size (ReduceSize).
void ReduceImage(DecodedImage& image);

// Reduces the picture (and, in MaskGroup, the mask), then packs it by its
// group into the first (width * height) / 2 bytes of its pixels. Mask pixels
// pair with picture pixels by their index in the reduced order; indexes
// beyond the reduced mask count as visible, so an empty mask (0 x 0) leaves
// the whole picture visible.
void PackImage(DecodedImage& picture, DecodedImage& mask);

}  // namespace tarnpak
