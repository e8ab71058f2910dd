#include "image/luma_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The transform is also built for AVX2 and picked at run time where the
// processor has it: eight lanes a step instead of four. Neither build fuses
// a multiply with an add, so both give the same floats.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define TARNPAK_WIDE_TRANSFORM 1
#include <immintrin.h>
#endif

// The block decoders run inside the MCU loop, on its local bit reader, which
// stays in registers only when they are inlined there.
#if defined(__GNUC__)
#define TARNPAK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TARNPAK_ALWAYS_INLINE inline
#endif

namespace tarnpak {
namespace {

// Natural index of each zig-zag position.
constexpr uint8_t kZigZag[kBlockSize] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// A block as decoded: the 64 coefficients, then a spare slot. The combined
// look-up sets a coefficient before the test for a run past position 63;
// such a coefficient lands in the spare slot and the block is then
// reported, so the test runs once per block, not once per coefficient.
constexpr int kSpareSlot = kBlockSize;
constexpr int kDecodedBlockSize = kBlockSize + 8;  // rows of 32 bytes stay aligned
constexpr int kFurthestPosition = kBlockSize - 1 + 16;  // 63 and the longest run
struct PaddedZigZag {
  uint8_t natural[kFurthestPosition + 1];
  constexpr PaddedZigZag() : natural() {
    for (int k = 0; k <= kFurthestPosition; ++k) natural[k] = k < kBlockSize ? kZigZag[k] : kSpareSlot;
  }
};
constexpr PaddedZigZag kZigZagPadded;

// sqrt(2) * cos(k * pi / 16), to six significant digits, in single precision.
constexpr float kC1 = 1.38704f;
constexpr float kC2 = 1.30656f;
constexpr float kC3 = 1.17588f;
constexpr float kC5 = 0.785695f;
constexpr float kC6 = 0.541196f;
constexpr float kC7 = 0.275899f;
constexpr float kRowScale = 0.125f;
constexpr float kLevelShift = 128.0f;

constexpr size_t kMaxFramePixels = kPixelBufferSize;
constexpr uint32_t kCombinedEnd = 32;  // combined entry: symbol 0 (EOB in AC lists, difference 0 in DC lists)
constexpr size_t kStop = static_cast<size_t>(-1);  // a step's answer when decoding cannot go on

constexpr char kNoEndMarker[] = "stream ends without an end-of-image marker";
constexpr char kSegmentPastEnd[] = "a marker segment runs past the end of the file";
constexpr char kBadSegmentLength[] = "a marker segment is shorter than its own fields";
constexpr char kQuantLengthMismatch[] = "quantisation table segment length does not match its tables";
constexpr char kQuant16Bit[] = "16-bit quantisation tables are not supported";
constexpr char kHuffmanLengthMismatch[] = "Huffman table segment length does not match its tables";
constexpr char kTooManyCodes[] = "Huffman table has more codes than its list holds";
constexpr char kCodesOverflow[] = "Huffman table has more codes of one length than that length allows";
constexpr char kFrameTooLarge[] = "frame is larger than the 1,048,576-pixel buffer";
constexpr char kEmptyFrame[] = "frame has width or height 0";
constexpr char kNotBaseline[] = "frame type is not baseline sequential; only baseline streams are decoded";
constexpr char kScanBeforeFrame[] = "scan before any frame header";
constexpr char kUndefinedTable[] = "scan uses a table that no segment has defined";
constexpr char kNoSuchCode[] = "entropy-coded data holds a code that matches no table entry within 16 bits";
constexpr char kPastPosition63[] = "a coefficient run passes zig-zag position 63";
constexpr char kDcTooLong[] = "a DC difference is longer than 16 bits";
constexpr char kDataPastEnd[] = "entropy-coded data runs past the end of the file";
constexpr char kRestartMarker[] = "restart markers in the entropy-coded data are not supported";
constexpr char kFillBytes[] = "fill bytes before a marker";

struct Problems {
  const char* first = nullptr;
  void Note(const char* problem) {
    if (first == nullptr) first = problem;
  }
};

struct Stream {
  const uint8_t* data;
  size_t size;
  unsigned Big16(size_t at) const { return unsigned{data[at]} << 8 | data[at + 1]; }
};

struct Frame {
  int width = 0;
  int height = 0;
  McuShape shape = McuShape::k8x8;
  bool valid = false;
  bool pixels_defined = false;  // a scan has written every pixel, decoded or not
};

// The entropy-coded bits, most significant first, 57 to 64 of them buffered.
// Every data byte 0xFF is followed by one byte that is passed over, whatever
// it is. Past the end of the file the buffer fills with zero bits, which are
// counted so that a scan that uses them can be told apart.
struct BitReader {
  const uint8_t* data;
  size_t position;
  size_t end;
  uint64_t buffer = 0;
  int bits = 0;
  int phantom_bits = 0;
  bool restart_seen = false;  // a 0xFF 0xD0-0xD7 pair was read as data

  __attribute__((always_inline)) void Refill() {
    // The common case: the bytes needed hold no 0xFF and eight of them exist.
    // The test may report a 0xFF that is not among the bytes needed (never
    // the reverse); the byte loop below then does the work.
    if (position < end && end - position >= 8) {
      const int needed = (64 - bits) >> 3;  // whole bytes that fit, 1 to 8
      uint64_t word;
      std::memcpy(&word, data + position, sizeof(word));
      word = __builtin_bswap64(word);
      const uint64_t kept = needed == 8 ? ~uint64_t{0} : ~uint64_t{0} << (64 - 8 * needed);
      const uint64_t inverted = ~word;
      const uint64_t has_ff = (inverted - 0x0101010101010101ULL) & word & 0x8080808080808080ULL;
      if ((has_ff & kept) == 0) {
        buffer |= (word & kept) >> bits;
        bits += 8 * needed;
        position += static_cast<size_t>(needed);
        return;
      }
    }
    while (bits <= 56) {
      uint64_t byte = 0;
      if (position < end) {
        byte = data[position];
        if (byte == 0xFF) {
          if (position + 1 < end && (data[position + 1] & 0xF8) == 0xD0) restart_seen = true;
          position += 2;
        } else {
          position += 1;
        }
      } else {
        phantom_bits += 8;
      }
      buffer |= byte << (56 - bits);
      bits += 8;
    }
  }
  void Ensure(int count) {
    if (bits < count) Refill();
  }
  uint32_t Peek(int count) const { return static_cast<uint32_t>(buffer >> (64 - count)); }
  void Skip(int count) {
    buffer <<= count;
    bits -= count;
  }
  uint32_t Take(int count) {
    const uint32_t value = Peek(count);
    Skip(count);
    return value;
  }
  bool Overrun() const { return phantom_bits > bits; }
};

// EXTEND of T.81 F.2.2.1: `size` bits read as a signed difference.
inline int32_t Extend(uint32_t value, int size) {
  return value < (1u << (size - 1)) ? static_cast<int32_t>(value) - (int32_t{1} << size) + 1
                                    : static_cast<int32_t>(value);
}

// The next symbol, or -1 when no code of up to 16 bits matches. Needs at
// least 16 buffered bits. Short codes come from the look-up table; longer ones
// are compared with the codes of their own length, one length at a time. The
// codes of one length are consecutive numbers, so the comparison with each
// of them is one range test.
inline int DecodeHuffman(const HuffmanCodeList& list, BitReader& reader) {
  const uint16_t hit = list.lookup[reader.Peek(kLookupBits)];
  if (hit != 0) {
    reader.Skip(hit >> 8);
    return hit & 0xFF;
  }
  for (int length = kLookupBits + 1; length <= kMaxCodeLength; ++length) {
    const uint32_t offset = reader.Peek(length) - list.first_code[length];
    if (offset < static_cast<uint32_t>(list.length_count[length])) {
      reader.Skip(length);
      return list.entries[list.length_start[length] + static_cast<int>(offset)].symbol;
    }
  }
  return -1;
}

// Entropy-decodes one block into `block` (kDecodedBlockSize entries),
// coefficients in natural order (all zero on entry; the transform
// dequantises them). Returns false at a fault.
// Nothing is kept per coefficient beyond the block itself, so that the
// loop's state stays in registers; CoefficientSpread tells the transform
// where the coefficients lie.
TARNPAK_ALWAYS_INLINE bool DecodeBlock(BitReader& reader, const HuffmanCodeList& dc, const HuffmanCodeList& ac,
                 int32_t& predictor, int32_t* block, Problems& problems) {
  reader.Ensure(32);
  int32_t value = predictor;
  const uint32_t dc_pair = dc.combined[reader.Peek(kLookupBits)];
  if (dc_pair != 0) {
    reader.Skip(static_cast<int>(dc_pair & 31));
    if ((dc_pair & kCombinedEnd) == 0) {
      value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(static_cast<int32_t>(dc_pair) >> 16));
    }
  } else {
    const int size = DecodeHuffman(dc, reader);
    if (size < 0) return problems.Note(kNoSuchCode), false;
    if (size > kMaxCodeLength) return problems.Note(kDcTooLong), false;
    if (size > 0) {
      const int32_t difference = Extend(reader.Take(size), size);
      // Wrapping addition: a damaged stream may push the predictor beyond 32 bits.
      value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(difference));
    }
  }
  predictor = value;
  block[0] = value;
  int k = 1;
  while (k < kBlockSize) {
    reader.Ensure(32);
    const uint32_t pair = ac.combined[reader.Peek(kLookupBits)];
    if (pair != 0) {
      // The code and its value bits in one look-up: the same coefficient the
      // long way gives.
      reader.Skip(static_cast<int>(pair & 31));
      if (pair & kCombinedEnd) break;
      k += static_cast<int>(pair >> 8 & 31);  // the zero run and the coefficient
      block[kZigZagPadded.natural[k - 1]] = static_cast<int32_t>(pair) >> 16;
      continue;
    }
    const int rs = DecodeHuffman(ac, reader);
    if (rs < 0) return problems.Note(kNoSuchCode), false;
    if (rs == 0) break;
    k += rs >> 4;
    if (k >= kBlockSize) return problems.Note(kPastPosition63), false;
    const int bits = rs & 15;
    if (bits != 0) {
      const int32_t coefficient = Extend(reader.Take(bits), bits);
      const int natural = kZigZag[k];
      block[natural] = coefficient;
    }
    ++k;
  }
  // Past 64 only by a run that passed position 63 in the combined look-up.
  if (k > kBlockSize) return problems.Note(kPastPosition63), false;
  return true;
}

// Passes over one colour block: its values are never used, so each code
// and its value bits are skipped in one step, whatever their length.
TARNPAK_ALWAYS_INLINE bool SkipBlock(BitReader& reader, const HuffmanCodeList& dc, const HuffmanCodeList& ac, int32_t& predictor,
               Problems& problems) {
  reader.Ensure(32);
  const int size = DecodeHuffman(dc, reader);
  if (size < 0) return problems.Note(kNoSuchCode), false;
  if (size > kMaxCodeLength) return problems.Note(kDcTooLong), false;
  if (size > 0) {
    const int32_t difference = Extend(reader.Take(size), size);
    // The predictor is kept exact: nothing depends on it, but it costs nothing.
    predictor = static_cast<int32_t>(static_cast<uint32_t>(predictor) + static_cast<uint32_t>(difference));
  }
  for (int k = 1; k < kBlockSize;) {
    reader.Ensure(32);
    const uint16_t hit = ac.lookup[reader.Peek(kLookupBits)];
    int rs;
    if (hit != 0) {
      rs = hit & 0xFF;
      reader.Skip((hit >> 8) + (rs & 15));
    } else {
      rs = DecodeHuffman(ac, reader);
      if (rs < 0) return problems.Note(kNoSuchCode), false;
      reader.Skip(rs & 15);
    }
    if (rs == 0) break;
    k += rs >> 4;
    if (k >= kBlockSize) return problems.Note(kPastPosition63), false;
    ++k;
  }
  return true;
}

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

// One-dimensional transform of eight lanes at once: x[i * 8 + lane] is the
// coefficient of frequency i, y[i * 8 + lane] the value at position i. The
// loop over lanes runs the same operations in the same order on each lane,
// so the compiler can vectorise it without changing a result.
template <bool kScaled>
inline void Transform8(const float* x, float* y) {
  for (int lane = 0; lane < 8; ++lane) {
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
__attribute__((target("avx2"))) inline void Transpose8Wide(const float* in, float* out) {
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

// Level shift in single precision, truncation toward zero, clamp to 0..255.
// Clamping before the conversion gives the same byte as after it and keeps
// the conversion within range.
inline uint8_t ToSample(float value) {
  const float shifted = value + kLevelShift;
  return static_cast<uint8_t>(static_cast<int>(std::min(std::max(shifted, 0.0f), 255.0f)));
}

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
  for (int pair = 0; pair < 4; ++pair) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * pair * stride), rows[pair]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (2 * pair + 1) * stride), _mm_unpackhi_epi64(rows[pair], rows[pair]));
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
__attribute__((always_inline)) inline void InverseDctBody(const int32_t* coefficients, const float* quant,
                                                          uint8_t* out, size_t stride) {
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
  alignas(16) uint8_t by_column[kBlockSize];
  ToSamples(transposed, by_column);
  StoreTransposed(by_column, out, stride);
}

void InverseDctToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  InverseDctBody<false, false>(coefficients, quant, out, stride);
}
void InverseDctLowToSamples(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  InverseDctBody<true, false>(coefficients, quant, out, stride);
}

#if defined(TARNPAK_WIDE_TRANSFORM)
__attribute__((target("avx2"))) void InverseDctToSamplesWide(const int32_t* coefficients, const float* quant,
                                                              uint8_t* out, size_t stride) {
  InverseDctBody<false, true>(coefficients, quant, out, stride);
}
__attribute__((target("avx2"))) void InverseDctLowToSamplesWide(const int32_t* coefficients, const float* quant,
                                                                 uint8_t* out, size_t stride) {
  InverseDctBody<true, true>(coefficients, quant, out, stride);
}
bool wide_transform_allowed = true;
bool HasWideTransform() { return wide_transform_allowed && __builtin_cpu_supports("avx2"); }
#else
void InverseDctToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  InverseDctToSamples(coefficients, quant, out, stride);
}
void InverseDctLowToSamplesWide(const int32_t* coefficients, const float* quant, uint8_t* out, size_t stride) {
  InverseDctLowToSamples(coefficients, quant, out, stride);
}
bool wide_transform_allowed = true;
bool HasWideTransform() { return false; }
#endif

// Stores one 8 x 8 block of samples at (x, y), dropping what lies outside.
void StoreBlock(const uint8_t* samples, int x, int y, const Frame& frame, uint8_t* pixels) {
  if (x >= frame.width || y >= frame.height) return;
  const int columns = std::min(8, frame.width - x);
  const int rows = std::min(8, frame.height - y);
  for (int row = 0; row < rows; ++row) {
    uint8_t* out = pixels + static_cast<size_t>(y + row) * static_cast<size_t>(frame.width) + static_cast<size_t>(x);
    if (columns == 8) {
      std::memcpy(out, samples + row * 8, 8);  // a fixed size: one 8-byte move
    } else {
      std::memcpy(out, samples + row * 8, static_cast<size_t>(columns));
    }
  }
}

void StoreFlatBlock(uint8_t value, int x, int y, const Frame& frame, uint8_t* pixels) {
  if (x >= frame.width || y >= frame.height) return;
  const int columns = std::min(8, frame.width - x);
  const int rows = std::min(8, frame.height - y);
  for (int row = 0; row < rows; ++row) {
    uint8_t* out = pixels + static_cast<size_t>(y + row) * static_cast<size_t>(frame.width) + static_cast<size_t>(x);
    if (columns == 8) {
      std::memset(out, value, 8);
    } else {
      std::memset(out, value, static_cast<size_t>(columns));
    }
  }
}

// Both tables are filled code by code, each code's range of prefixes at once:
// a table is rebuilt for every picture whose encoder chose its own codes.
void BuildLookup(HuffmanCodeList& list) {
  const bool dc_list = list.capacity == kDcListEntries;
  std::memset(list.lookup, 0, sizeof(list.lookup));
  std::memset(list.combined, 0, sizeof(list.combined));
  for (int length = 1; length <= kLookupBits; ++length) {
    const HuffmanEntry* entry = &list.entries[list.length_start[length]];
    const int shift = kLookupBits - length;
    for (int i = 0; i < list.length_count[length]; ++i) {
      const uint32_t first = uint32_t{entry[i].code} << shift;
      const int symbol = entry[i].symbol;
      const uint16_t value = static_cast<uint16_t>(length << 8 | symbol);
      std::fill_n(list.lookup + first, size_t{1} << shift, value);
      // Code and value bits together. An AC entry sets one coefficient, or
      // ends the block (EOB, bit 5); the zero runs of size 0 go the long way.
      // In a DC list the same entry is the DC difference; a DC symbol is the
      // size itself, and one of 16 or more is left to the long way.
      if (symbol == 0) {
        std::fill_n(list.combined + first, size_t{1} << shift, kCombinedEnd | static_cast<uint32_t>(length));
        continue;
      }
      if (dc_list && symbol > 15) continue;
      const int size = symbol & 15;
      if (size == 0 || length + size > kLookupBits) continue;
      const int rest = shift - size;  // prefix bits after the value bits
      for (uint32_t bits = 0; bits < (1u << size); ++bits) {
        const int32_t coefficient = Extend(bits, size);
        const uint32_t pair = static_cast<uint32_t>(coefficient) << 16 | static_cast<uint32_t>((symbol >> 4) + 1) << 8 |
                              static_cast<uint32_t>(length + size);
        std::fill_n(list.combined + first + (bits << rest), size_t{1} << rest, pair);
      }
    }
  }
}

// Builds the canonical codes (T.81 Annex C) of one table into `list`.
// `symbols` follows the 16 counts. Returns false when the codes of a length
// overflow it, which no valid table does.
bool BuildCodeList(HuffmanCodeList& list, const uint8_t* counts, const uint8_t* symbols) {
  int at = 0;
  int next_symbol = 0;
  uint32_t code = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    list.length_start[length] = at;
    list.length_count[length] = counts[length - 1];
    list.first_code[length] = code;
    for (int i = 0; i < counts[length - 1]; ++i) {
      list.entries[at++] = {static_cast<uint16_t>(code), symbols[next_symbol++]};
      ++code;
    }
    if (code > (1u << length)) return false;
    list.entries[at++] = {0, kSeparatorSymbol};
    code <<= 1;
  }
  list.entries[at] = {0, kEndSymbol};
  BuildLookup(list);
  return true;
}

size_t SegmentEnd(const Stream& stream, size_t position, Problems& problems) {
  if (stream.size - position < 2) return problems.Note(kSegmentPastEnd), kStop;
  const size_t length = stream.Big16(position);
  if (length < 2) return problems.Note(kBadSegmentLength), kStop;
  if (stream.size - position < length) return problems.Note(kSegmentPastEnd), kStop;
  return position + length;
}

size_t ReadQuantTables(LumaDecoder& decoder, const Stream& stream, size_t position, Problems& problems) {
  const size_t end = SegmentEnd(stream, position, problems);
  if (end == kStop) return kStop;
  size_t at = position + 2;
  while (end - at >= 1 + kBlockSize) {
    const uint8_t which = stream.data[at];
    QuantTable& table = decoder.quant[which == 0x00 ? 0 : 1];
    if ((which >> 4) != 0) {
      // Which table a 16-bit one was meant to replace is not certain by the
      // table byte rule; neither is used until a sound DQT defines it again.
      decoder.quant[0].defined = false;
      decoder.quant[1].defined = false;
      problems.Note(kQuant16Bit);
      return end;
    }
    for (int k = 0; k < kBlockSize; ++k) table.factor[k] = static_cast<float>(stream.data[at + 1 + static_cast<size_t>(k)]);
    table.defined = true;
    at += 1 + kBlockSize;
  }
  if (at != end) problems.Note(kQuantLengthMismatch);
  return end;
}

size_t ReadFrameHeader(const Stream& stream, size_t position, Frame& frame, DecodedImage& image, Problems& problems) {
  const size_t end = SegmentEnd(stream, position, problems);
  if (end == kStop) return kStop;
  frame.valid = false;
  frame.pixels_defined = false;
  image.width = 0;
  image.height = 0;
  if (end - position < 10) return problems.Note(kBadSegmentLength), end;
  const unsigned height = stream.Big16(position + 3);
  const unsigned width = stream.Big16(position + 5);
  if (width > 0x7FFF || height > 0x7FFF || size_t{width} * height > kMaxFramePixels) {
    return problems.Note(kFrameTooLarge), end;
  }
  if (width == 0 || height == 0) problems.Note(kEmptyFrame);
  const uint8_t sampling = stream.data[position + 9];
  frame.shape = sampling == 0x11 ? McuShape::k8x8 : sampling == 0x21 ? McuShape::k16x8 : McuShape::k16x16;
  frame.width = static_cast<int>(width);
  frame.height = static_cast<int>(height);
  frame.valid = true;
  image.width = static_cast<int16_t>(width);
  image.height = static_cast<int16_t>(height);
  return end;
}

size_t ReadHuffmanTables(LumaDecoder& decoder, const Stream& stream, size_t position, Problems& problems) {
  const size_t end = SegmentEnd(stream, position, problems);
  if (end == kStop) return kStop;
  size_t at = position + 2;
  while (end - at >= 17) {
    const uint8_t which = stream.data[at];
    HuffmanCodeList& list = which == 0x00   ? decoder.dc[0]
                            : which == 0x01 ? decoder.dc[1]
                            : which == 0x10 ? decoder.ac[0]
                                            : decoder.ac[1];
    const uint8_t* counts = stream.data + at + 1;
    size_t total = 0;
    for (int i = 0; i < kMaxCodeLength; ++i) total += counts[i];
    if (end - at - 17 < total) {
      problems.Note(kHuffmanLengthMismatch);
      return end;
    }
    const uint8_t* table_bytes = stream.data + at + 1;
    const size_t table_size = kMaxCodeLength + total;
    if (list.defined && list.source_size == table_size &&
        std::memcmp(list.source, table_bytes, table_size) == 0) {
      // The same table again, as every picture of one encoder has it.
      at += 17 + total;
      continue;
    }
    list.defined = false;
    list.source_size = 0;
    if (total + kMaxCodeLength + 1 > static_cast<size_t>(list.capacity)) {
      problems.Note(kTooManyCodes);
    } else if (!BuildCodeList(list, counts, counts + kMaxCodeLength)) {
      problems.Note(kCodesOverflow);
    } else {
      list.defined = true;
      std::memcpy(list.source, table_bytes, table_size);
      list.source_size = table_size;
    }
    at += 17 + total;
  }
  if (at != end) problems.Note(kHuffmanLengthMismatch);
  return end;
}

// Pixels of the MCU at (mcu_x, mcu_y) and of every later one.
void FillUndecoded(const Frame& frame, int mcu_x, int mcu_y, int mcu_height, uint8_t* pixels) {
  const size_t width = static_cast<size_t>(frame.width);
  const int band_end = std::min(frame.height, mcu_y + mcu_height);
  for (int y = mcu_y; y < band_end; ++y) {
    std::memset(pixels + static_cast<size_t>(y) * width + static_cast<size_t>(mcu_x), kUndecodedPixel,
                width - static_cast<size_t>(mcu_x));
  }
  if (band_end < frame.height) {
    std::memset(pixels + static_cast<size_t>(band_end) * width, kUndecodedPixel,
                static_cast<size_t>(frame.height - band_end) * width);
  }
}

struct McuPosition {
  int x;
  int y;
};
constexpr McuPosition kAllDecoded = {-1, -1};

// Where the AC coefficients of a block lie, read from the block once it is
// decoded: cheaper than noting each coefficient's index as it is set.
enum class Spread { kDcOnly, kLowOnly, kAnywhere };
inline Spread CoefficientSpread(const int32_t* block) {
#if defined(__SSE2__)
  const __m128i* v = reinterpret_cast<const __m128i*>(block);  // 16 vectors: rows of 2, columns 0-3 then 4-7
  __m128i high = _mm_or_si128(_mm_or_si128(v[1], v[3]), _mm_or_si128(v[5], v[7]));
  for (int i = 8; i < 16; ++i) high = _mm_or_si128(high, v[i]);
  const __m128i no_dc = _mm_and_si128(v[0], _mm_set_epi32(-1, -1, -1, 0));
  const __m128i low = _mm_or_si128(_mm_or_si128(no_dc, v[2]), _mm_or_si128(v[4], v[6]));
  const __m128i zero = _mm_setzero_si128();
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, zero)) != 0xFFFF) return Spread::kAnywhere;
  return _mm_movemask_epi8(_mm_cmpeq_epi32(low, zero)) != 0xFFFF ? Spread::kLowOnly : Spread::kDcOnly;
#else
  int32_t high = 0, low = 0;
  for (int i = 1; i < kBlockSize; ++i) {
    if ((i & 0x24) != 0) {
      high |= block[i];
    } else {
      low |= block[i];
    }
  }
  return high != 0 ? Spread::kAnywhere : low != 0 ? Spread::kLowOnly : Spread::kDcOnly;
#endif
}

// Decodes the MCUs in order. At a fault returns the position of the MCU that
// holds it, else kAllDecoded.
McuPosition DecodeMcuRows(LumaDecoder& decoder, BitReader& shared_reader, bool colour, const Frame& frame,
                          uint8_t* pixels, Problems& problems) {
  // A local copy, so that the compiler may keep it in registers; it goes
  // back when the scan is done or stops.
  BitReader reader = shared_reader;
  struct WriteBack {
    BitReader& to;
    const BitReader& from;
    ~WriteBack() { to = from; }
  } write_back{shared_reader, reader};
  int32_t predictor[3] = {0, 0, 0};
  const int mcu_width = frame.shape == McuShape::k8x8 ? 8 : 16;
  const int mcu_height = frame.shape == McuShape::k16x16 ? 16 : 8;
  const int luma_blocks = frame.shape == McuShape::k8x8 ? 1 : frame.shape == McuShape::k16x8 ? 2 : 4;
  // The factors in natural order, for dequantising a whole block at once.
  alignas(32) float quant[kBlockSize];
  for (int k = 0; k < kBlockSize; ++k) quant[kZigZag[k]] = decoder.quant[0].factor[k];
  alignas(32) int32_t blocks[4][kDecodedBlockSize] = {};
  alignas(32) uint8_t samples[kBlockSize];
  const size_t width = static_cast<size_t>(frame.width);
  const bool wide = HasWideTransform();
  for (int mcu_y = 0; mcu_y < frame.height; mcu_y += mcu_height) {
    for (int mcu_x = 0; mcu_x < frame.width; mcu_x += mcu_width) {
      for (int b = 0; b < luma_blocks; ++b) {
        if (!DecodeBlock(reader, decoder.dc[0], decoder.ac[0], predictor[0], blocks[b], problems)) {
          return McuPosition{mcu_x, mcu_y};
        }
      }
      if (colour) {
        for (int n = 1; n <= 2; ++n) {
          if (!SkipBlock(reader, decoder.dc[1], decoder.ac[1], predictor[n], problems)) {
            return McuPosition{mcu_x, mcu_y};
          }
        }
      }
      if (reader.Overrun()) return problems.Note(kDataPastEnd), McuPosition{mcu_x, mcu_y};
      for (int b = 0; b < luma_blocks; ++b) {
        const int x = mcu_x + (b & 1) * 8;
        const int y = mcu_y + (b >> 1) * 8;
        int32_t* block = blocks[b];
        const Spread spread = CoefficientSpread(block);
        // A block wholly inside the frame goes straight to the pixels; one
        // on the right or bottom edge through `samples`, to be clipped.
        const bool inside = x + 8 <= frame.width && y + 8 <= frame.height;
        uint8_t* const target = inside ? pixels + static_cast<size_t>(y) * width + static_cast<size_t>(x) : samples;
        if (spread != Spread::kDcOnly) {
          const size_t stride = inside ? width : 8;
          // Back to all zero for the next block: the whole block, or the
          // rows 0 to 3 that alone hold coefficients.
          if (spread == Spread::kAnywhere) {
            (wide ? InverseDctToSamplesWide : InverseDctToSamples)(block, quant, target, stride);
            std::memset(block, 0, sizeof(blocks[b]));  // the spare slot too
          } else {
            (wide ? InverseDctLowToSamplesWide : InverseDctLowToSamples)(block, quant, target, stride);
            std::memset(block, 0, kBlockSize / 2 * sizeof(int32_t));
          }
          if (!inside) StoreBlock(samples, x, y, frame, pixels);
        } else {
          // With only a DC coefficient c every sample of both passes is c and
          // then c * 0.125 exactly: the additions are all of zeros.
          const uint8_t value = ToSample(static_cast<float>(block[0]) * quant[0] * kRowScale);
          if (inside) {
            const uint64_t row_bytes = value * uint64_t{0x0101010101010101};
            for (int row = 0; row < 8; ++row) std::memcpy(target + static_cast<size_t>(row) * width, &row_bytes, 8);
          } else {
            StoreFlatBlock(value, x, y, frame, pixels);
          }
        }
        block[0] = 0;
      }
    }
  }
  return kAllDecoded;
}

// Decodes every MCU of the scan. Stops at the first fault; the MCU that
// holds it and every later one get kUndecodedPixel.
void DecodeMcus(LumaDecoder& decoder, BitReader& reader, bool colour, const Frame& frame, uint8_t* pixels,
                Problems& problems) {
  const McuPosition failed = DecodeMcuRows(decoder, reader, colour, frame, pixels, problems);
  if (failed.x >= 0) FillUndecoded(frame, failed.x, failed.y, frame.shape == McuShape::k16x16 ? 16 : 8, pixels);
}

size_t DecodeScan(LumaDecoder& decoder, const Stream& stream, size_t position, Frame& frame, DecodedImage& image,
                  Problems& problems) {
  if (stream.size - position < 2) return problems.Note(kSegmentPastEnd), kStop;
  const bool colour = stream.data[position + 1] != 8;
  const size_t data = position + (colour ? 12 : 8);
  if (data > stream.size) return problems.Note(kSegmentPastEnd), kStop;
  if (!frame.valid) {
    problems.Note(kScanBeforeFrame);
  } else if (!decoder.quant[0].defined || !decoder.dc[0].defined || !decoder.ac[0].defined ||
             (colour && (!decoder.dc[1].defined || !decoder.ac[1].defined))) {
    problems.Note(kUndefinedTable);
  } else {
    BitReader reader{stream.data, data, stream.size};
    Problems scan;
    DecodeMcus(decoder, reader, colour, frame, image.pixels, scan);
    frame.pixels_defined = true;
    // Data that passes a restart marker is out of step from there on: that is
    // the problem to name, not what it led to.
    if (reader.restart_seen) problems.Note(kRestartMarker);
    if (scan.first != nullptr) problems.Note(scan.first);
  }
  // The end of the data is found by searching it again from its first byte,
  // however many bits the blocks took.
  size_t at = data;
  while (at < stream.size) {
    const void* found = std::memchr(stream.data + at, 0xFF, stream.size - at);
    if (found == nullptr) return stream.size;
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - stream.data);
    if (at + 1 < stream.size && stream.data[at + 1] == 0x00) {
      at += 2;
    } else {
      return at;
    }
  }
  return at;
}

}  // namespace

LumaDecoder::LumaDecoder() {
  for (HuffmanCodeList& list : dc) list.capacity = kDcListEntries;
  for (HuffmanCodeList& list : ac) list.capacity = kAcListEntries;
}

void AllowWideTransform(bool allowed) { wide_transform_allowed = allowed; }

const char* DecodeLuma(LumaDecoder& decoder, DecodedImage& image) {
  const Stream stream{image.stream, image.stream_end > image.stream ? static_cast<size_t>(image.stream_end - image.stream) : 0};
  Problems problems;
  Frame frame;
  image.width = 0;
  image.height = 0;
  size_t at = 0;
  while (at != kStop) {
    while (at < stream.size && stream.data[at] != 0xFF) ++at;
    if (stream.size - std::min(at, stream.size) < 2) {
      problems.Note(kNoEndMarker);
      break;
    }
    const uint8_t code = stream.data[at + 1];
    const size_t segment = at + 2;
    switch (code) {
      case 0xD9: at = kStop; break;
      case 0xD8: at = segment; break;
      case 0xDB: at = ReadQuantTables(decoder, stream, segment, problems); break;
      case 0xC0: at = ReadFrameHeader(stream, segment, frame, image, problems); break;
      case 0xC4: at = ReadHuffmanTables(decoder, stream, segment, problems); break;
      case 0xDA: at = DecodeScan(decoder, stream, segment, frame, image, problems); break;
      case 0xFF:
        // A fill byte: the marker code is in a later byte.
        problems.Note(kFillBytes);
        at += 1;
        break;
      case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
        // Restart markers stand alone, without a length.
        problems.Note(kRestartMarker);
        at = segment;
        break;
      case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
      case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        problems.Note(kNotBaseline);
        at = SegmentEnd(stream, segment, problems);
        break;
      default: at = SegmentEnd(stream, segment, problems); break;
    }
  }
  // A frame that no scan reached still has defined pixels.
  if (frame.valid && !frame.pixels_defined) {
    std::memset(image.pixels, kUndecodedPixel, static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
  }
  return problems.first;
}

}  // namespace tarnpak
