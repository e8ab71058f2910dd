#pragma once

// The inverse transform of the picture decoder: the coefficients of one 8 x 8
// block, dequantised and transformed in single precision, operation by
// operation in a fixed order, to 8 x 8 samples.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnpak {

inline constexpr float kRowScale = 0.125f;
inline constexpr float kLevelShift = 128.0f;

// Level shift in single precision, truncation toward zero, clamp to 0..255.
// Clamping before the conversion gives the same byte as after it and keeps
// the conversion within range. With SSE the clamp is the vector forms' one
// lane and has no branch: dark and bright areas clamp often.
inline uint8_t ToSample(float value) {
  const float shifted = value + kLevelShift;
#if defined(__SSE2__)
  const __m128 clamped = _mm_min_ss(_mm_max_ss(_mm_set_ss(shifted), _mm_setzero_ps()), _mm_set_ss(255.0f));
  return static_cast<uint8_t>(_mm_cvttss_si32(clamped));
#else
  return static_cast<uint8_t>(static_cast<int>(std::min(std::max(shifted, 0.0f), 255.0f)));
#endif
}

// `coefficients`: 64 in natural order; `quant`: their factors in natural
// order, 32-byte aligned. The samples go to 8 rows of 8, `stride` bytes
// apart: out[row * stride + column]. The Low forms read only rows 0 to 3 and
// suit a block whose coefficients all lie in rows and columns 0 to 3; they
// give the same bytes as the full forms there. The Wide forms give the same
// bytes again and may be called only where HasWideTransform() holds.
void InverseDctToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride);
// For a block whose coefficients all lie in column 0, or all in row 0: the
// same bytes as the full form, from one one-dimensional transform.
void InverseDctColumnToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride);
void InverseDctRowToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride);
void InverseDctLowToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride);
void InverseDctToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride);
void InverseDctColumnToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride);
void InverseDctRowToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride);
void InverseDctLowToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride);

// The wide forms run where the processor has AVX2, unless the environment
// variable TARNPAK_TRANSFORM is "narrow" when the first picture is decoded:
// then every picture of the process takes the narrow forms, as processors
// without AVX2 and the Windows build do. Both give the same bytes; the
// variable lets the tests show it on any machine. Read once, like the
// processor's features.
inline constexpr char kTransformVariable[] = "TARNPAK_TRANSFORM";
bool NarrowTransformChosen();
bool HasWideTransform();  // false where NarrowTransformChosen()

}  // namespace tarnpak
