#include "image/luma_transform.h"

#include <cstdlib>
#include <cstring>

#include "image/luma_decoder.h"
#include "platform/compiler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The transform is also built for AVX2 and picked at run time where the
// processor has it: eight lanes a step instead of four. Neither build fuses
// a multiply with an add, so both give the same floats.
#if defined(TARNPAK_TARGET_AVX2) && defined(__linux__)
#define TARNPAK_WIDE_TRANSFORM 1
#include <immintrin.h>
#endif

namespace tarnpak {
namespace {

// sqrt(2) * cos(k * pi / 16), to six significant digits, in single precision.
constexpr float kC1 = 1.38704f;
constexpr float kC2 = 1.30656f;
constexpr float kC3 = 1.17588f;
constexpr float kC5 = 0.785695f;
constexpr float kC6 = 0.541196f;
constexpr float kC7 = 0.275899f;

// The last step of the one-dimensional transform for one lane: in the second
// pass every partial sum is scaled by 0.125 before the sums combine.
template <bool kScaled>
inline void CombineLane(float a0, float a1, float b0, float b1, float d0, float d1, float d2, float d3, float* y,
                        int lane) {
  if constexpr (kScaled) {
    a0 *= kRowScale, a1 *= kRowScale, b0 *= kRowScale, b1 *= kRowScale;
    d0 *= kRowScale, d1 *= kRowScale, d2 *= kRowScale, d3 *= kRowScale;
  }
  y[0 * 8 + lane] = a0 + b0 + d0;
  y[1 * 8 + lane] = a1 + b1 + d1;
  y[2 * 8 + lane] = a1 - b1 + d2;
  y[3 * 8 + lane] = a0 - b0 + d3;
  y[4 * 8 + lane] = a0 - b0 - d3;
  y[5 * 8 + lane] = a1 - b1 - d2;
  y[6 * 8 + lane] = a1 + b1 - d1;
  y[7 * 8 + lane] = a0 + b0 - d0;
}

// The one-dimensional transform of one lane: x[i * 8 + lane] is the
// coefficient of frequency i, y[i * 8 + lane] the value at position i.
template <bool kScaled>
TARNPAK_ALWAYS_INLINE void TransformLane(const float* x, float* y, int lane) {
  const float x0 = x[0 * 8 + lane], x1 = x[1 * 8 + lane], x2 = x[2 * 8 + lane], x3 = x[3 * 8 + lane];
  const float x4 = x[4 * 8 + lane], x5 = x[5 * 8 + lane], x6 = x[6 * 8 + lane], x7 = x[7 * 8 + lane];
  const float a0 = x0 + x4;
  const float a1 = x0 - x4;
  const float b0 = kC2 * x2 + kC6 * x6;
  const float b1 = kC6 * x2 - kC2 * x6;
  const float d0 = kC1 * x1 + kC3 * x3 + kC5 * x5 + kC7 * x7;
  const float d1 = kC3 * x1 - kC7 * x3 - kC1 * x5 - kC5 * x7;
  const float d2 = kC5 * x1 - kC1 * x3 + kC7 * x5 + kC3 * x7;
  const float d3 = kC7 * x1 - kC5 * x3 + kC3 * x5 - kC1 * x7;
  CombineLane<kScaled>(a0, a1, b0, b1, d0, d1, d2, d3, y, lane);
}

// Eight lanes at once. The loop over lanes runs the same operations in the
// same order on each lane, so the compiler can vectorise it without
// changing a result.
template <bool kScaled>
inline void Transform8(const float* x, float* y) {
  for (int lane = 0; lane < 8; ++lane) TransformLane<kScaled>(x, y, lane);
}

// The same transform when only x0 to x3 can be non-zero. The dropped terms
// are products with zero: adding or subtracting them changes no value (at
// most the sign of a zero, which the level shift removes), so the results
// are those of the full transform.
template <bool kScaled>
inline void Transform8Low(const float* x, float* y) {
  for (int lane = 0; lane < 8; ++lane) {
    const float x0 = x[0 * 8 + lane], x1 = x[1 * 8 + lane], x2 = x[2 * 8 + lane], x3 = x[3 * 8 + lane];
    const float b0 = kC2 * x2;
    const float b1 = kC6 * x2;
    const float d0 = kC1 * x1 + kC3 * x3;
    const float d1 = kC3 * x1 - kC7 * x3;
    const float d2 = kC5 * x1 - kC1 * x3;
    const float d3 = kC7 * x1 - kC5 * x3;
    CombineLane<kScaled>(x0, x0, b0, b1, d0, d1, d2, d3, y, lane);  // a0 = a1 = x0
  }
}

// out[j * 8 + i] = in[i * 8 + j]. A data move only.
inline void Transpose8(const float* in, float* out) {
#if defined(__SSE2__)
  // Four 4 x 4 quarters, each transposed into the mirrored quarter.
  for (int quarter_row = 0; quarter_row < 8; quarter_row += 4) {
    for (int quarter_column = 0; quarter_column < 8; quarter_column += 4) {
      const float* from = in + quarter_row * 8 + quarter_column;
      __m128 r0 = _mm_load_ps(from), r1 = _mm_load_ps(from + 8);
      __m128 r2 = _mm_load_ps(from + 16), r3 = _mm_load_ps(from + 24);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      float* to = out + quarter_column * 8 + quarter_row;
      _mm_store_ps(to, r0);
      _mm_store_ps(to + 8, r1);
      _mm_store_ps(to + 16, r2);
      _mm_store_ps(to + 24, r3);
    }
  }
#else
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) out[j * 8 + i] = in[i * 8 + j];
#endif
}

#if defined(TARNPAK_WIDE_TRANSFORM)
// Transpose8 in 32-byte rows. The passes around it load and store whole
// rows; built from 16-byte halves, each row the second pass loads would
// span two stores, which cannot be forwarded (perf showed the stall at the
// second pass's first loads).
TARNPAK_TARGET_AVX2 inline void Transpose8Wide(const float* in, float* out) {
  __m256 r[8], t[8], u[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm256_load_ps(in + 8 * i);
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
    u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
    u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
    u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
  }
  for (int i = 0; i < 4; ++i) {
    _mm256_store_ps(out + 8 * i, _mm256_permute2f128_ps(u[i], u[i + 4], 0x20));
    _mm256_store_ps(out + 8 * (i + 4), _mm256_permute2f128_ps(u[i], u[i + 4], 0x31));
  }
}
#endif

// ToSample of 64 values. The vector form does the same single-precision
// addition, clamps the same way (a zero of either sign becomes byte 0 in
// both) and truncates toward zero like the scalar conversion.
inline void ToSamples(const float* values, uint8_t* samples) {
#if defined(__SSE2__)
  const __m128 shift = _mm_set1_ps(kLevelShift), low = _mm_setzero_ps(), high = _mm_set1_ps(255.0f);
  for (int i = 0; i < kBlockSize; i += 16) {
    __m128i words[4];
    for (int j = 0; j < 4; ++j) {
      const __m128 shifted = _mm_add_ps(_mm_load_ps(values + i + 4 * j), shift);
      words[j] = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(shifted, low), high));
    }
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words[0], words[1]), _mm_packs_epi32(words[2], words[3]));
    _mm_store_si128(reinterpret_cast<__m128i*>(samples + i), bytes);
  }
#else
  for (int i = 0; i < kBlockSize; ++i) samples[i] = ToSample(values[i]);
#endif
}

#if defined(TARNPAK_WIDE_TRANSFORM)
// ToSamples eight lanes a step: the same addition, clamp and truncation.
// The packs work within 16-byte halves, so the 4-byte groups come out as
// values 0-3 of each input, then 4-7 of each; one permutation puts them back
// in order.
TARNPAK_TARGET_AVX2 inline void ToSamplesWide(const float* values, uint8_t* samples) {
  const __m256 shift = _mm256_set1_ps(kLevelShift), low = _mm256_setzero_ps(), high = _mm256_set1_ps(255.0f);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int i = 0; i < kBlockSize; i += 32) {
    __m256i words[4];
    for (int j = 0; j < 4; ++j) {
      const __m256 shifted = _mm256_add_ps(_mm256_load_ps(values + i + 8 * j), shift);
      words[j] = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(shifted, low), high));
    }
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(words[0], words[1]), _mm256_packs_epi32(words[2], words[3]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(samples + i), _mm256_permutevar8x32_epi32(bytes, order));
  }
}
#endif

// Transposes 8 x 8 bytes into 8 rows `stride` bytes apart:
// out[j * stride + i] = in[i * 8 + j]. A data move only.
inline void StoreTransposed(const uint8_t* in, uint8_t* out, size_t stride) {
#if defined(__SSE2__)
  const __m128i r0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 0));
  const __m128i r1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8));
  const __m128i r2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 16));
  const __m128i r3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 24));
  const __m128i r4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 32));
  const __m128i r5 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 40));
  const __m128i r6 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 48));
  const __m128i r7 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 56));
  const __m128i b0 = _mm_unpacklo_epi8(r0, r1), b1 = _mm_unpacklo_epi8(r2, r3);
  const __m128i b2 = _mm_unpacklo_epi8(r4, r5), b3 = _mm_unpacklo_epi8(r6, r7);
  const __m128i c0 = _mm_unpacklo_epi16(b0, b1), c1 = _mm_unpackhi_epi16(b0, b1);
  const __m128i c2 = _mm_unpacklo_epi16(b2, b3), c3 = _mm_unpackhi_epi16(b2, b3);
  // Each result holds two rows: the first in its low, the second in its high half.
  const __m128i rows[4] = {_mm_unpacklo_epi32(c0, c2), _mm_unpackhi_epi32(c0, c2), _mm_unpacklo_epi32(c1, c3),
                           _mm_unpackhi_epi32(c1, c3)};
  for (size_t pair = 0; pair < 4; ++pair) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * pair * stride), rows[pair]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (2 * pair + 1) * stride),
                     _mm_unpackhi_epi64(rows[pair], rows[pair]));
  }
#else
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) out[j * stride + i] = in[i * 8 + j];
#endif
}

// Coefficient times factor, each a single-precision product, as the
// entropy decoder would have formed them one by one; zero coefficients give
// zero. `quant` is in natural order.
inline void Dequantise(const int32_t* coefficients, const float* quant, float* block, int count) {
  for (int i = 0; i < count; ++i) block[i] = static_cast<float>(coefficients[i]) * quant[i];
}

// The separable inverse transform: columns first (lanes are columns), then
// rows (lanes are rows, after a transpose). The bytes go to 8 rows of 8,
// `stride` bytes apart: out[row * stride + column]. With kLow the block's
// coefficients all lie in rows and columns 0 to 3, the common case in smooth
// pictures: then the first pass leaves columns 4 to 7 zero, and the second
// pass sees x4 to x7 zero as well.
template <bool kLow, bool kWide>
TARNPAK_ALWAYS_INLINE void InverseDctBody(const int32_t* coefficients, const float* quant, uint8_t* out,
                                          size_t stride) {
  alignas(32) float block[kBlockSize];
  Dequantise(coefficients, quant, block, kLow ? kBlockSize / 2 : kBlockSize);  // kLow: rows 0 to 3
  alignas(32) float columns[kBlockSize];
  alignas(32) float by_row[kBlockSize];
  alignas(32) float transposed[kBlockSize];
  if constexpr (kLow) {
    Transform8Low<false>(block, columns);
  } else {
    Transform8<false>(block, columns);
  }
#if defined(TARNPAK_WIDE_TRANSFORM)
  if constexpr (kWide) {
    Transpose8Wide(columns, by_row);
  } else {
    Transpose8(columns, by_row);
  }
#else
  Transpose8(columns, by_row);
#endif
  if constexpr (kLow) {
    Transform8Low<true>(by_row, transposed);
  } else {
    Transform8<true>(by_row, transposed);
  }
  alignas(32) uint8_t by_column[kBlockSize];
#if defined(TARNPAK_WIDE_TRANSFORM)
  if constexpr (kWide) {
    ToSamplesWide(transposed, by_column);
  } else {
    ToSamples(transposed, by_column);
  }
#else
  ToSamples(transposed, by_column);
#endif
  StoreTransposed(by_column, out, stride);
}

// With every coefficient in column 0, the first pass is one transform of
// that column and leaves every other column zero; the second pass then finds
// in row r only x0, the column's value z at r, and every sample of the row
// is z * 0.125 plus terms that are zero. With every coefficient in row 0,
// the first pass leaves each column's x0 in all eight rows, and the second
// pass transforms eight equal rows. Either way one transform of one lane
// gives the block; the additions of zeros it leaves out change no value but
// the sign of a zero, which the level shift removes.
#if defined(__SSE2__)
// TransformLane of x0 to x7, four outputs a step: `front` gets y0 to y3,
// `back` y4 to y7. The signs of CombineLane's terms move into constants and
// factors of -1 (a - b * c is a + (-b) * c, and a - b is a + (-1 * b),
// exactly), so each lane does TransformLane's operations in its order.
template <bool kScaled>
TARNPAK_ALWAYS_INLINE void TransformOneLane(const float* x, __m128& front, __m128& back) {
  const __m128 x0 = _mm_set1_ps(x[0]), x1 = _mm_set1_ps(x[1]), x2 = _mm_set1_ps(x[2]), x3 = _mm_set1_ps(x[3]);
  const __m128 x4 = _mm_set1_ps(x[4]), x5 = _mm_set1_ps(x[5]), x6 = _mm_set1_ps(x[6]), x7 = _mm_set1_ps(x[7]);
  // a0 a1 a1 a0; b0 b1 b1 b0; d0 d1 d2 d3.
  __m128 a = _mm_add_ps(x0, _mm_mul_ps(x4, _mm_setr_ps(1, -1, -1, 1)));
  __m128 b =
      _mm_add_ps(_mm_mul_ps(x2, _mm_setr_ps(kC2, kC6, kC6, kC2)), _mm_mul_ps(x6, _mm_setr_ps(kC6, -kC2, -kC2, kC6)));
  __m128 d =
      _mm_add_ps(_mm_mul_ps(x1, _mm_setr_ps(kC1, kC3, kC5, kC7)), _mm_mul_ps(x3, _mm_setr_ps(kC3, -kC7, -kC1, -kC5)));
  d = _mm_add_ps(d, _mm_mul_ps(x5, _mm_setr_ps(kC5, -kC1, kC7, kC3)));
  d = _mm_add_ps(d, _mm_mul_ps(x7, _mm_setr_ps(kC7, -kC5, kC3, -kC1)));
  if constexpr (kScaled) {
    const __m128 scale = _mm_set1_ps(kRowScale);
    a = _mm_mul_ps(a, scale), b = _mm_mul_ps(b, scale), d = _mm_mul_ps(d, scale);
  }
  const __m128 ab = _mm_add_ps(a, _mm_mul_ps(b, _mm_setr_ps(1, 1, -1, -1)));  // a0+b0 a1+b1 a1-b1 a0-b0
  front = _mm_add_ps(ab, d);
  back = _mm_shuffle_ps(_mm_sub_ps(ab, d), _mm_sub_ps(ab, d), _MM_SHUFFLE(0, 1, 2, 3));  // y7 y6 y5 y4 reversed
}

// ToSample of eight values, into the low eight bytes.
TARNPAK_ALWAYS_INLINE __m128i EightSamples(__m128 front, __m128 back) {
  const __m128 shift = _mm_set1_ps(kLevelShift), low = _mm_setzero_ps(), high = _mm_set1_ps(255.0f);
  const __m128i first = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(front, shift), low), high));
  const __m128i second = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(back, shift), low), high));
  const __m128i words = _mm_packs_epi32(first, second);
  return _mm_packus_epi16(words, words);
}

// Row r of the block filled with byte r of `bytes`.
TARNPAK_ALWAYS_INLINE void StoreRowValues(__m128i bytes, uint8_t* out, size_t stride) {
  const __m128i twice = _mm_unpacklo_epi8(bytes, bytes);
  const __m128i fours[2] = {_mm_unpacklo_epi16(twice, twice), _mm_unpackhi_epi16(twice, twice)};
  for (size_t half = 0; half < 2; ++half) {
    const __m128i rows[2] = {_mm_unpacklo_epi32(fours[half], fours[half]),
                             _mm_unpackhi_epi32(fours[half], fours[half])};
    for (size_t pair = 0; pair < 2; ++pair) {
      uint8_t* to = out + (4 * half + 2 * pair) * stride;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to), rows[pair]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + stride), _mm_unpackhi_epi64(rows[pair], rows[pair]));
    }
  }
}
#endif

TARNPAK_ALWAYS_INLINE void ColumnBody(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  float column[8];
  for (int i = 0; i < 8; ++i) column[i] = static_cast<float>(coefficients[i * 8]) * quant[i * 8];
#if defined(__SSE2__)
  __m128 front, back;
  TransformOneLane<false>(column, front, back);
  const __m128 scale = _mm_set1_ps(kRowScale);
  StoreRowValues(EightSamples(_mm_mul_ps(front, scale), _mm_mul_ps(back, scale)), out, stride);
#else
  float lane[kBlockSize] = {}, values[kBlockSize];
  for (int i = 0; i < 8; ++i) lane[i * 8] = column[i];
  TransformLane<false>(lane, values, 0);
  for (size_t r = 0; r < 8; ++r) std::memset(out + r * stride, ToSample(values[r * 8] * kRowScale), 8);
#endif
}

TARNPAK_ALWAYS_INLINE void RowBody(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  float row[8];
  for (int i = 0; i < 8; ++i) row[i] = static_cast<float>(coefficients[i]) * quant[i];
#if defined(__SSE2__)
  __m128 front, back;
  TransformOneLane<true>(row, front, back);
  const __m128i samples = EightSamples(front, back);
  for (size_t r = 0; r < 8; ++r) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), samples);
#else
  float lane[kBlockSize] = {}, values[kBlockSize];
  for (int i = 0; i < 8; ++i) lane[i * 8] = row[i];
  TransformLane<true>(lane, values, 0);
  for (size_t r = 0; r < 8; ++r)
    for (size_t i = 0; i < 8; ++i) out[r * stride + i] = ToSample(values[i * 8]);
#endif
}

}  // namespace

void InverseDctColumnToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  ColumnBody(coefficients, quant, out, stride);
}
void InverseDctRowToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  RowBody(coefficients, quant, out, stride);
}

void InverseDctToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  InverseDctBody<false, false>(coefficients, quant, out, stride);
}
void InverseDctLowToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  InverseDctBody<true, false>(coefficients, quant, out, stride);
}

#if defined(TARNPAK_WIDE_TRANSFORM)
TARNPAK_TARGET_AVX2 void InverseDctToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out,
                                                 size_t stride) {
  InverseDctBody<false, true>(coefficients, quant, out, stride);
}
TARNPAK_TARGET_AVX2 void InverseDctLowToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out,
                                                    size_t stride) {
  InverseDctBody<true, true>(coefficients, quant, out, stride);
}
// The same operations in the AVX2 build's encoding: three-operand forms
// and broadcasts that save the copies of the baseline build.
TARNPAK_TARGET_AVX2 void InverseDctColumnToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out,
                                                       size_t stride) {
  ColumnBody(coefficients, quant, out, stride);
}
TARNPAK_TARGET_AVX2 void InverseDctRowToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out,
                                                    size_t stride) {
  RowBody(coefficients, quant, out, stride);
}
bool HasWideTransform() {
  static const bool wide = !NarrowTransformChosen() && __builtin_cpu_supports("avx2");
  return wide;
}
#else
void InverseDctToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  InverseDctToSamples(coefficients, quant, out, stride);
}
void InverseDctLowToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  InverseDctLowToSamples(coefficients, quant, out, stride);
}
void InverseDctColumnToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  ColumnBody(coefficients, quant, out, stride);
}
void InverseDctRowToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  RowBody(coefficients, quant, out, stride);
}
bool HasWideTransform() { return false; }
#endif

bool NarrowTransformChosen() {
  static const bool narrow = [] {
    const char* choice = std::getenv(kTransformVariable);
    return choice != nullptr && std::strcmp(choice, "narrow") == 0;
  }();
  return narrow;
}

}  // namespace tarnpak
