/*
 * Checks the reduction of a picture to one pixel per 4 x 4 block and the packing of those pixels
 * two to a byte. Both steps work in place: ReduceImage overwrites the pixels and the stored size,
 * and PackImage reduces first, then leaves the packed bytes at the start of the same buffer.
 * Expected values therefore come from a copy or a second picture made beforehand. For kMaskGroup a
 * mask, reduced the same way, turns pixels into nibble 0.
 */
#include "image/image_reduce.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace tarnpak {
namespace {

using Bytes = std::vector<uint8_t>;

// image.pixels points into this object's own buffer, so a copy's image would still refer to the
// original's pixels. The buffer starts as zeros and has the full size whatever the picture's
// dimensions.
struct Picture {
  Bytes buffer;
  DecodedImage image;
  Picture(int width, int height, uint8_t group) : buffer(kPixelBufferSize, 0) {
    image.pixels = buffer.data();
    image.width = static_cast<int16_t>(width);
    image.height = static_cast<int16_t>(height);
    image.group = group;
  }
  // Rows are found through image.width, which ReduceImage changes, so this follows the source
  // layout only before a reduction.
  uint8_t& At(int x, int y) {
    return buffer[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
  }
};

// A pattern where every source pixel differs from its neighbours.
void FillPattern(Picture& p, int width, int height) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.buffer[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>((x * 7 + y * 13) % 251);
}

int BlockSum(const Bytes& source, int width, int x0, int y0) {
  int sum = 0;
  for (int y = y0; y < y0 + 4; ++y)
    for (int x = x0; x < x0 + 4; ++x) sum += source[static_cast<size_t>(y * width + x)];
  return sum;
}

TEST(ImageReduceTest, ReducedSizesAndCroppedColumns) {
  struct Case {
    int width, height, reduced_width, reduced_height, start;
  };
  // Width 690 is cropped to 640 from column 25 on, and 640 / 4 = 160. Its neighbours 689 and 691
  // start at column 0 and give 172, the remainder being dropped. In the same way 483 rows give 120
  // and 3 rows give none.
  const Case cases[] = {{640, 480, 160, 120, 0}, {690, 480, 160, 120, 25}, {689, 480, 172, 120, 0},
                        {691, 480, 172, 120, 0}, {640, 483, 160, 120, 0},  {7, 3, 1, 0, 0}};
  for (const Case& c : cases) {
    Picture p(c.width, c.height, kPlainGroup);
    FillPattern(p, c.width, c.height);
    // ReduceImage writes over this buffer, so the block sums need a copy of the source.
    const Bytes source(p.buffer.begin(), p.buffer.begin() + c.width * c.height);
    // Must come before ReduceImage, which replaces the width and height read here.
    const ReducedSize reduced = ReduceSize(p.image.width, p.image.height);
    EXPECT_EQ(reduced.first_column, c.start) << c.width;
    ReduceImage(p.image);
    ASSERT_EQ(p.image.width, c.reduced_width) << c.width;
    ASSERT_EQ(p.image.height, c.reduced_height) << c.height;
    EXPECT_EQ(reduced.width, c.reduced_width) << c.width;
    EXPECT_EQ(reduced.height, c.reduced_height) << c.height;
    for (int i = 0; i < c.reduced_height; ++i) {
      for (int j = 0; j < c.reduced_width; ++j) {
        ASSERT_EQ(p.buffer[static_cast<size_t>(i * c.reduced_width + j)],
                  BlockSum(source, c.width, c.start + 4 * j, 4 * i) >> 4)
            << c.width << " x " << c.height << " at " << j << "," << i;
      }
    }
  }
}

TEST(ImageReduceTest, PackedLengthDropsTheOddPixelAndEmptySizes) {
  struct Case {
    int16_t width, height;
    int32_t packed;
  };
  // Nine pixels give 4 bytes and a single pixel gives none. A negative width counts as empty,
  // where -4 x 120 / 2 would be -240.
  for (const Case c : {Case{160, 120, 9600}, Case{3, 3, 4}, Case{1, 1, 0}, Case{0, 120, 0}, Case{-4, 120, 0}}) {
    EXPECT_EQ(PackedLength(c.width, c.height), c.packed) << c.width << " x " << c.height;
  }
}

TEST(ImageReduceTest, BlockSumsDropTheFraction) {
  struct Case {
    int sum;
    uint8_t reduced;
  };
  for (const Case c : {Case{15, 0}, Case{16, 1}, Case{4080, 255}, Case{47, 2}}) {
    Picture p(4, 4, kPlainGroup);
    // Spreads the sum over the block, the first sum % 16 pixels being one higher: 47 becomes
    // fifteen 3s and one 2, and 47 >> 4 = 2.
    for (int i = 0; i < 16; ++i)
      p.buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(c.sum / 16 + (i < c.sum % 16 ? 1 : 0));
    ReduceImage(p.image);
    EXPECT_EQ(p.buffer[0], c.reduced) << c.sum;
  }
}

// Packs a 4-pixel-high picture whose reduced pixels are `values`, against a
// mask whose reduced pixels are `mask_values` (nothing: no mask reduction).
Bytes PackPairs(uint8_t group, const Bytes& values, const Bytes& mask_values) {
  // Each value fills a 4 x 4 block, so the block sums to 16 times the value and reduces back to it
  // unchanged.
  const int width = static_cast<int>(values.size()) * 4;
  Picture picture(width, 4, group);
  Picture mask(static_cast<int>(mask_values.size()) * 4, 4, kPlainGroup);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < width; ++x) picture.At(x, y) = values[static_cast<size_t>(x / 4)];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < mask.image.width; ++x) mask.At(x, y) = mask_values[static_cast<size_t>(x / 4)];
  PackImage(picture.image, mask.image);
  return Bytes(picture.buffer.begin(), picture.buffer.begin() + static_cast<ptrdiff_t>(values.size() / 2));
}

TEST(ImageReduceTest, PackingFormulasByGroup) {
  struct Case {
    uint8_t group;
    Bytes values;
    Bytes mask;
    Bytes packed;
  };
  // Unmasked groups keep the inverted high nibbles: 127 and 128 give ~0x78 = 0x87. Masked pictures
  // use (255 - pixel) / 18 + 1, so 0 gives 15 and 255 gives 1, hence 0xF1; a nonzero mask pixel
  // forces nibble 0, as in 0xF0 for the mask {0, 5}.
  const Case cases[] = {
      {kPlainGroup, {255, 0, 240, 239, 127, 128}, {}, {0x0F, 0x01, 0x87}},
      {kSGroup, {255, 0, 15, 16}, {}, {0x0F, 0xFE}},
      {kMaskGroup, {0, 255, 3, 4, 237, 238}, {0, 0, 0, 0, 0, 0}, {0xF1, 0xFE, 0x21}},
      {kMaskGroup, {0, 255}, {0, 5}, {0xF0}},
      {kMaskGroup, {0, 255}, {1, 0}, {0x01}},
      // Each nibble boundary of the masked table: 238 -> 1, 237 -> 2, 3 -> 15, 4 -> 14.
      {kMaskGroup, {238, 220, 130, 129, 22, 21}, {0, 0, 0, 0, 0, 0}, {0x12, 0x78, 0xDE}},
  };
  for (const Case& c : cases) EXPECT_EQ(PackPairs(c.group, c.values, c.mask), c.packed);
}

// Pictures long enough for the packing to run in wide steps, with a tail:
// every packed byte must be the formula's, from the reduced pixels.
TEST(ImageReduceTest, LongPicturesPackByTheFormulaToTheLastPair) {
  for (const uint8_t group : {kPlainGroup, kSGroup}) {
    for (const int width : {644, 640, 132}) {
      Picture p(width, 8, group);
      FillPattern(p, width, 8);
      // Holds the same pixels but is only reduced, since PackImage leaves packed bytes over the
      // reduced ones in p.
      Picture reduced(width, 8, group);
      FillPattern(reduced, width, 8);
      ReduceImage(reduced.image);
      const int32_t n = int32_t{reduced.image.width} * reduced.image.height / 2;
      // The picture is passed as its own mask. The expected bytes come from a single reduction, so
      // they hold only if these groups leave the mask argument alone.
      PackImage(p.image, p.image);
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t first = reduced.buffer[static_cast<size_t>(2 * i)];
        const uint8_t second = reduced.buffer[static_cast<size_t>(2 * i + 1)];
        ASSERT_EQ(p.buffer[static_cast<size_t>(i)], static_cast<uint8_t>(~((first & 0xF0) | (second >> 4))))
            << "width " << width << " byte " << i;
      }
    }
  }
}

// The same for masked pictures, against masks of the picture's size and
// smaller (the pixels beyond a mask stay visible): every nibble is
// (255 - pixel) / 18 + 1, or 0 where the reduced mask pixel is not 0.
TEST(ImageReduceTest, LongMaskedPicturesPackByTheFormulaToTheLastPair) {
  for (const int width : {644, 640, 132}) {
    for (const int mask_width : {width, width - 64, 68}) {
      Picture p(width, 8, kMaskGroup);
      FillPattern(p, width, 8);
      Picture reduced(width, 8, kMaskGroup);
      FillPattern(reduced, width, 8);
      ReduceImage(reduced.image);
      // Transparent and visible 4 x 4 blocks in a pattern.
      Picture mask(mask_width, 8, kPlainGroup), reduced_mask(mask_width, 8, kPlainGroup);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < mask_width; ++x) {
          mask.At(x, y) = reduced_mask.At(x, y) = static_cast<uint8_t>((x / 4 + y / 4) % 3 == 0 ? 0 : 200);
        }
      }
      ReduceImage(reduced_mask.image);
      const int32_t mask_count = int32_t{reduced_mask.image.width} * reduced_mask.image.height;
      const int32_t n = int32_t{reduced.image.width} * reduced.image.height / 2;
      PackImage(p.image, mask.image);
      for (int32_t i = 0; i < 2 * n; ++i) {
        // Mask pixels are matched by running index, not by row and column: a 68 x 8 mask reduces
        // to 17 x 2 = 34 pixels, which cover picture pixels 0 to 33 whatever the picture's width.
        const uint8_t alpha = i < mask_count ? reduced_mask.buffer[static_cast<size_t>(i)] : 0;
        const int nibble = alpha != 0 ? 0 : (255 - reduced.buffer[static_cast<size_t>(i)]) / 18 + 1;
        const int packed = p.buffer[static_cast<size_t>(i / 2)];
        ASSERT_EQ(i % 2 == 0 ? packed >> 4 : packed & 15, nibble)
            << "width " << width << ", mask width " << mask_width << ", pixel " << i;
      }
    }
  }
}

TEST(ImageReduceTest, MaskBlocksSummingToFifteenStayVisible) {
  Picture picture(8, 4, kMaskGroup);
  Picture mask(8, 4, kPlainGroup);
  mask.At(0, 0) = 15;                    // first block sums to 15: visible
  // The reduced mask pixel decides: 15 >> 4 is 0 and 16 >> 4 is 1. The pixel at (5, 3) lies in the
  // block's last row, so the sum must take in all four rows.
  mask.At(4, 0) = 8, mask.At(5, 3) = 8;  // second sums to 16: transparent
  PackImage(picture.image, mask.image);
  EXPECT_EQ(picture.buffer[0], 0xF0);
}

TEST(ImageReduceTest, OddPixelCountsAndRowEnds) {
  // A 3 x 3 reduced picture packs to 4 bytes: byte 1 pairs the last pixel of
  // row 0 with the first of row 1; the ninth pixel is not packed.
  Picture p(12, 12, kPlainGroup);
  // Block k, counted 0 to 8 in raster order, holds 16 x k, so its high nibble is k: blocks 0 and 1
  // give ~0x01 = 0xFE, blocks 2 and 3 give ~0x23 = 0xDC.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) p.At(x, y) = static_cast<uint8_t>(((y / 4) * 3 + x / 4) * 16);
  PackImage(p.image, p.image);
  EXPECT_EQ(Bytes(p.buffer.begin(), p.buffer.begin() + 4), (Bytes{0xFE, 0xDC, 0xBA, 0x98}));
  EXPECT_EQ(int32_t{p.image.width} * p.image.height / 2, 4);
  Picture flat(640, 3, kPlainGroup);
  PackImage(flat.image, flat.image);
  EXPECT_EQ(flat.image.height, 0);
}

TEST(ImageReduceTest, MaskSmallerThanItsPictureLeavesTheRestVisible) {
  Picture picture(16, 4, kMaskGroup);  // four reduced pixels of 0: nibble 15
  Picture mask(8, 4, kPlainGroup);     // two reduced pixels, both transparent
  std::fill(mask.buffer.begin(), mask.buffer.begin() + 32, 255);
  PackImage(picture.image, mask.image);
  EXPECT_EQ(Bytes(picture.buffer.begin(), picture.buffer.begin() + 2), (Bytes{0x00, 0xFF}));
  Picture empty(0, 0, kPlainGroup);  // what a missing mask file gives
  Picture alone(8, 4, kMaskGroup);
  // A 0 x 0 mask covers no pixel, so both zero pixels stay visible as nibble 15.
  PackImage(alone.image, empty.image);
  EXPECT_EQ(alone.buffer[0], 0xFF);
}

}  // namespace
}  // namespace tarnpak
