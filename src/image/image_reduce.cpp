#include "image/image_reduce.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/luma_transform.h"
#include "platform/compiler.h"

#if defined(TARNPAK_TARGET_AVX2) && defined(__linux__)
#include <immintrin.h>
#endif

namespace tarnpak {
namespace {

#if defined(__SSE2__)
// Eight reduced pixels from 32 columns of four rows: the same sums as the
// byte loop, in 16-bit lanes (at most 16 x 255), then the same shift.
// Loads all of its source before it stores, and the eight bytes it stores lie
// before the source of every later step, so the reduction still runs in place.
inline void ReduceEight(const uint8_t* block, size_t stride, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  __m128i sums[4] = {zero, zero, zero, zero};  // columns 0-7, 8-15, 16-23, 24-31
  for (int r = 0; r < 4; ++r) {
    const uint8_t* row = block + static_cast<size_t>(r) * stride;
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16));
    sums[0] = _mm_add_epi16(sums[0], _mm_unpacklo_epi8(left, zero));
    sums[1] = _mm_add_epi16(sums[1], _mm_unpackhi_epi8(left, zero));
    sums[2] = _mm_add_epi16(sums[2], _mm_unpacklo_epi8(right, zero));
    sums[3] = _mm_add_epi16(sums[3], _mm_unpackhi_epi8(right, zero));
  }
  // Pairs of columns, then pairs of pairs: one sum per 4 x 4 block.
  const __m128i pairs_left = _mm_packs_epi32(_mm_madd_epi16(sums[0], ones), _mm_madd_epi16(sums[1], ones));
  const __m128i pairs_right = _mm_packs_epi32(_mm_madd_epi16(sums[2], ones), _mm_madd_epi16(sums[3], ones));
  const __m128i blocks_left = _mm_srli_epi32(_mm_madd_epi16(pairs_left, ones), 4);
  const __m128i blocks_right = _mm_srli_epi32(_mm_madd_epi16(pairs_right, ones), 4);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(blocks_left, blocks_right), zero);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
}
#endif

#if defined(TARNPAK_TARGET_AVX2) && defined(__linux__)
#define TARNPAK_WIDE_REDUCE 1
// ReduceEight in 32-byte rows: each row's column pairs summed by one
// multiply-add of the bytes with ones (at most 2 x 255), the four rows added
// in 16-bit lanes, then pairs of pairs. The same sums, the same shift, and
// again all loads before the store.
TARNPAK_TARGET_AVX2 inline void ReduceEightWide(const uint8_t* block, size_t stride, uint8_t* out) {
  const __m256i byte_ones = _mm256_set1_epi8(1);
  __m256i pairs = _mm256_setzero_si256();
  for (int r = 0; r < 4; ++r) {
    const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + static_cast<size_t>(r) * stride));
    pairs = _mm256_add_epi16(pairs, _mm256_maddubs_epi16(row, byte_ones));
  }
  const __m256i blocks = _mm256_srli_epi32(_mm256_madd_epi16(pairs, _mm256_set1_epi16(1)), 4);
  const __m256i words = _mm256_packs_epi32(blocks, blocks);  // per 16-byte half: its four sums, twice
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m128i eight = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), eight);
}
#endif

// Output pixel j of a row from its 4 x 4 block, one at a time: the row's end.
// Written after its block was read; later blocks lie after it.
inline void ReduceOne(const uint8_t* rows, size_t stride, uint8_t* out, int j) {
  const uint8_t* block = rows + 4 * j;
  unsigned sum = 0;
  for (int r = 0; r < 4; ++r) {
    const uint8_t* row = block + static_cast<size_t>(r) * stride;
    sum += unsigned{row[0]} + row[1] + row[2] + row[3];
  }
  out[j] = static_cast<uint8_t>(sum >> 4);
}

struct ReduceGeometry {
  uint8_t* pixels;
  size_t stride;  // the source row, in bytes
  int start;      // the first source column
  int width;      // reduced
  int height;
};

void ReduceRows(const ReduceGeometry& g) {
  for (int i = 0; i < g.height; ++i) {
    const uint8_t* rows = g.pixels + static_cast<size_t>(4 * i) * g.stride + g.start;
    uint8_t* out = g.pixels + static_cast<size_t>(i) * static_cast<size_t>(g.width);
    int j = 0;
#if defined(__SSE2__)
    for (; j + 8 <= g.width; j += 8) ReduceEight(rows + 4 * j, g.stride, out + j);
#endif
    for (; j < g.width; ++j) ReduceOne(rows, g.stride, out, j);
  }
}

#if defined(TARNPAK_WIDE_REDUCE)
TARNPAK_TARGET_AVX2 void ReduceRowsWide(const ReduceGeometry& g) {
  for (int i = 0; i < g.height; ++i) {
    const uint8_t* rows = g.pixels + static_cast<size_t>(4 * i) * g.stride + g.start;
    uint8_t* out = g.pixels + static_cast<size_t>(i) * static_cast<size_t>(g.width);
    int j = 0;
    for (; j + 8 <= g.width; j += 8) ReduceEightWide(rows + 4 * j, g.stride, out + j);
    for (; j < g.width; ++j) ReduceOne(rows, g.stride, out, j);
  }
}
#endif

}  // namespace

void ReduceImage(DecodedImage& image) {
  const ReducedSize reduced = ReduceSize(image.width, image.height);
  const ReduceGeometry geometry{image.pixels, static_cast<size_t>(image.width), reduced.first_column, reduced.width,
                                reduced.height};
  image.height = reduced.height;
  image.width = reduced.width;
#if defined(TARNPAK_WIDE_REDUCE)
  // The processor check and its override are the transform's: one choice
  // of build for the whole picture step.
  if (HasWideTransform()) return ReduceRowsWide(geometry);
#endif
  ReduceRows(geometry);
}

namespace {

uint8_t MaskedNibble(uint8_t luminance, uint8_t mask) {
  if (mask != 0) return 0;
  return static_cast<uint8_t>((255 - luminance) / 18 + 1);
}

#if defined(__SSE2__)
// Sixteen masked bytes from 32 picture and 32 mask pixels, each pair in a
// 16-bit lane (first pixel low): MaskedNibble of each, the first shifted up.
// x / 18 for x up to 255 is (x * 3641) >> 16 exactly: the product's excess
// over x / 18 stays below 255 * 0.0000017, less than the 1/18 step of the
// quotient's fraction.
inline __m128i MaskedPairs(const uint8_t* pixels, const uint8_t* alpha) {
  const __m128i low_byte = _mm_set1_epi16(0x00FF), zero = _mm_setzero_si128();
  const __m128i reciprocal = _mm_set1_epi16(3641), one = _mm_set1_epi16(1);
  __m128i packed[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * half));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + 16 * half));
    const __m128i first = _mm_sub_epi16(low_byte, _mm_and_si128(p, low_byte));  // 255 - pixel
    const __m128i second = _mm_sub_epi16(low_byte, _mm_srli_epi16(p, 8));
    const __m128i first_nibble = _mm_and_si128(_mm_add_epi16(_mm_mulhi_epu16(first, reciprocal), one),
                                               _mm_cmpeq_epi16(_mm_and_si128(m, low_byte), zero));
    const __m128i second_nibble = _mm_and_si128(_mm_add_epi16(_mm_mulhi_epu16(second, reciprocal), one),
                                                _mm_cmpeq_epi16(_mm_srli_epi16(m, 8), zero));
    packed[half] = _mm_or_si128(_mm_slli_epi16(first_nibble, 4), second_nibble);
  }
  return _mm_packus_epi16(packed[0], packed[1]);
}
#endif

// Masked packing: byte i from picture and mask pixels 2i and 2i + 1; mask
// pixels from `mask_count` on count as visible.
void PackMasked(uint8_t* pixels, const uint8_t* alpha, int32_t n, int32_t mask_count) {
  int32_t i = 0;
#if defined(__SSE2__)
  // Every step loads its 32 bytes before it stores 16, and stores before the
  // bytes of every later step.
  for (; i + 16 <= n && 2 * (i + 16) <= mask_count; i += 16) {
    const __m128i bytes = MaskedPairs(pixels + 2 * i, alpha + 2 * i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), bytes);
  }
#endif
  for (; i < n; ++i) {
    const int32_t first = 2 * i;
    const int32_t second = first + 1;
    const uint8_t high = MaskedNibble(pixels[first], first < mask_count ? alpha[first] : 0);
    const uint8_t low = MaskedNibble(pixels[second], second < mask_count ? alpha[second] : 0);
    pixels[i] = static_cast<uint8_t>(high << 4 | low);
  }
}

}  // namespace

void PackImage(DecodedImage& picture, DecodedImage& mask) {
  ReduceImage(picture);
  uint8_t* pixels = picture.pixels;
  const int32_t n = PackedLength(picture.width, picture.height);
  if (picture.group == kMaskGroup) {
    ReduceImage(mask);
    const int32_t product = int32_t{mask.width} * int32_t{mask.height};
    const int32_t mask_count = product > 0 ? product : 0;
    PackMasked(pixels, mask.pixels, n, mask_count);
    return;
  }
  int32_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step, each pair as one 16-bit lane (first byte low):
  // (first & 0xF0) | second >> 4, inverted. Every step loads its 32 bytes
  // before it stores 16, and stores before the bytes of every later step.
  const __m128i high_nibble = _mm_set1_epi16(0x00F0);
  const __m128i all_ones = _mm_set1_epi8(-1);
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 2 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 2 * i + 16));
    const __m128i packed_a = _mm_or_si128(_mm_and_si128(a, high_nibble), _mm_srli_epi16(a, 12));
    const __m128i packed_b = _mm_or_si128(_mm_and_si128(b, high_nibble), _mm_srli_epi16(b, 12));
    const __m128i bytes = _mm_xor_si128(_mm_packus_epi16(packed_a, packed_b), all_ones);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), bytes);
  }
#endif
  for (; i < n; ++i) {
    const uint8_t first = pixels[2 * i];
    const uint8_t second = pixels[2 * i + 1];
    pixels[i] = static_cast<uint8_t>(~((first & 0xF0) | (second >> 4)));
  }
}

}  // namespace tarnpak
