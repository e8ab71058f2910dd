#include "image/luma_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/luma_segments.h"
#include "image/luma_transform.h"
#include "platform/compiler.h"

// The block decoders run inside the MCU loop, on its local bit reader, which
// stays in registers only when they are inlined there: TARNPAK_ALWAYS_INLINE.

namespace tarnpak {
namespace {

// Natural index of each zig-zag position.
constexpr uint8_t kZigZag[kBlockSize] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// A block as decoded: the 64 coefficients, then a spare slot. The pair
// look-up sets a coefficient before the test for a run past position 63;
// such a coefficient lands in the spare slot and the block is then
// reported, so the test runs once per block, not once per coefficient.
constexpr int kSpareSlot = kBlockSize;
constexpr int kDecodedBlockSize = kBlockSize + 8;       // rows of 32 bytes stay aligned
constexpr int kFurthestPosition = kBlockSize - 1 + 16;  // 63 and the longest run
struct PaddedZigZag {
  uint8_t natural[kFurthestPosition + 1];
  constexpr PaddedZigZag() : natural() {
    for (int k = 0; k <= kFurthestPosition; ++k) natural[k] = k < kBlockSize ? kZigZag[k] : kSpareSlot;
  }
};
constexpr PaddedZigZag kZigZagPadded;

TARNPAK_LUMA_PROBLEM(kScanBeforeFrame, "scan before any frame header");
TARNPAK_LUMA_PROBLEM(kUndefinedTable, "scan uses a table that no segment has defined");
TARNPAK_LUMA_PROBLEM(kNoSuchCode, "entropy-coded data holds a code that matches no table entry within 16 bits");
TARNPAK_LUMA_PROBLEM(kPastPosition63, "a coefficient run passes zig-zag position 63");
TARNPAK_LUMA_PROBLEM(kDcTooLong, "a DC difference is longer than 16 bits");
TARNPAK_LUMA_PROBLEM(kDataPastEnd, "entropy-coded data runs past the end of the file");
TARNPAK_LUMA_PROBLEM(kRestartMarker, "restart markers in the entropy-coded data are not supported");
TARNPAK_LUMA_PROBLEM(kNotBaseline, "frame type is not baseline sequential; only baseline streams are decoded");
TARNPAK_LUMA_PROBLEM(kExtraScan, "the stream has more than one scan; only the first is decoded");

// The entropy-coded bits, most significant first, 56 to 64 of them buffered.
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
  // The first 0xFF read as data that is not followed by 0x00: where the
  // data ends, if the reader got that far (it reads ahead of the blocks).
  size_t first_marker = kNoMarker;
  static constexpr size_t kNoMarker = static_cast<size_t>(-1);

  // Called with fewer than 32 bits buffered (Ensure).
  TARNPAK_ALWAYS_INLINE void Refill() {
    // The common case: the bytes needed hold no 0xFF and eight of them exist
    // (the position passes the end by one at most). The test may report a
    // 0xFF that is not among the bytes needed (never the reverse); the byte
    // loop below then does the work.
    if (position + 8 <= end) {
      const int needed = (63 - bits) >> 3;  // whole bytes that fit, 4 to 7
      uint64_t word;
      std::memcpy(&word, data + position, sizeof(word));
      word = __builtin_bswap64(word);  // the bytes in stream order (C++20 has no byte swap)
      const uint64_t kept = ~uint64_t{0} << (64 - 8 * needed);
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
          if (first_marker == kNoMarker && (position + 1 >= end || data[position + 1] != 0x00)) {
            first_marker = position;
          }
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
  // Whether a restart marker (0xFF 0xD0-0xD7) was read as data: none
  // before the first marker, so the bytes from there are walked again as
  // the reader took them, each 0xFF with the byte after it.
  bool RestartRead() const {
    for (size_t at = first_marker; at < position && at < end;) {
      if (data[at] != 0xFF) {
        ++at;
        continue;
      }
      if (at + 1 < end && (data[at + 1] & 0xF8) == 0xD0) return true;
      at += 2;
    }
    return false;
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

// The DC difference of one block, added to `predictor`. Short codes come
// with their value bits from one look-up. The addition wraps: a damaged
// stream may push the predictor beyond 32 bits. Returns false at a fault.
TARNPAK_ALWAYS_INLINE bool DecodeDc(BitReader& reader, const HuffmanCodeList& dc, int32_t& predictor,
                                    Problems& problems) {
  reader.Ensure(32);
  uint32_t difference = 0;
  const uint32_t pair = dc.combined[reader.Peek(kLookupBits)];
  if (pair != 0) {
    reader.Skip(static_cast<int>(pair & kCombinedLength));
    if ((pair & kCombinedEnd) == 0) difference = static_cast<uint32_t>(static_cast<int32_t>(pair) >> 16);
  } else {
    const int size = DecodeHuffman(dc, reader);
    if (size < 0) return problems.Note(kNoSuchCode), false;
    if (size > kMaxCodeLength) return problems.Note(kDcTooLong), false;
    if (size > 0) difference = static_cast<uint32_t>(Extend(reader.Take(size), size));
  }
  predictor = static_cast<int32_t>(static_cast<uint32_t>(predictor) + difference);
  return true;
}

// Entropy-decodes one block into `block` (kDecodedBlockSize entries),
// coefficients in natural order (all zero on entry; the transform
// dequantises them). Returns the zig-zag position the block ended at (every
// coefficient set lies before it: 1 for a block of DC alone), or
// kBlockFault.
// Nothing is kept per coefficient beyond the block itself, so that the
// loop's state stays in registers; the end position and, where it says too
// little, CoefficientSpread tell the transform where the coefficients lie.
constexpr int kBlockFault = -1;
TARNPAK_ALWAYS_INLINE int DecodeBlock(BitReader& reader, const HuffmanCodeList& dc, const HuffmanCodeList& ac,
                                      const AcPairTable& pairs, int32_t& predictor, int32_t* block,
                                      Problems& problems) {
  if (!DecodeDc(reader, dc, predictor, problems)) return kBlockFault;
  block[0] = predictor;
  int k = 1;
  while (k < kBlockSize) {
    reader.Ensure(32);
    const uint64_t entry = pairs.entries[reader.Peek(kLookupBits)];
    if (entry & kPairEndFirst) {
      reader.Skip(static_cast<int>(entry & kPairLength));
      break;
    }
    if (__builtin_expect(entry != 0, 1)) {
      // One or two codes with their value bits in one look-up: the
      // coefficients the long way gives. A second code is taken only when
      // the first leaves the block open: after position 63 the bits are the
      // next block's.
      const int first = k + PairFirstRun(entry);
      if (__builtin_expect(first >= kBlockSize, 0)) {
        reader.Skip(PairFirstLength(entry));
        block[kZigZagPadded.natural[first - 1]] = PairFirstValue(entry);
        k = first;
        break;
      }
      reader.Skip(static_cast<int>(entry & kPairLength));
      block[kZigZagPadded.natural[first - 1]] = PairFirstValue(entry);
      k = first + PairSecondRun(entry);
      block[kZigZagPadded.natural[k - 1]] = PairSecondValue(entry);
      if (entry & kPairEndSecond) break;
      continue;
    }
    const int rs = DecodeHuffman(ac, reader);
    if (rs < 0) return problems.Note(kNoSuchCode), kBlockFault;
    if (rs == 0) break;
    k += rs >> 4;
    if (k >= kBlockSize) return problems.Note(kPastPosition63), kBlockFault;
    const int bits = rs & 15;
    if (bits != 0) block[kZigZag[k]] = Extend(reader.Take(bits), bits);
    ++k;
  }
  // Past 64 only by a run that passed position 63 in a look-up.
  if (k > kBlockSize) return problems.Note(kPastPosition63), kBlockFault;
  return k;
}

// Passes over one colour block: its AC values are never used, so each code
// and its value bits are skipped in one step, whatever their length. The
// predictor is kept exact: nothing depends on it, but it costs nothing.
TARNPAK_ALWAYS_INLINE bool SkipBlock(BitReader& reader, const HuffmanCodeList& dc, const HuffmanCodeList& ac,
                                     int32_t& predictor, Problems& problems) {
  if (!DecodeDc(reader, dc, predictor, problems)) return false;
  int k = 1;
  while (k < kBlockSize) {
    reader.Ensure(32);
    const uint32_t step = ac.skip[reader.Peek(kLookupBits)];
    if (step != 0) {
      reader.Skip(static_cast<int>(step & kCombinedLength));
      if (step & kCombinedEnd) break;
      k += static_cast<int>(step >> 8);  // the zero run and the coefficient
      continue;
    }
    const int rs = DecodeHuffman(ac, reader);
    if (rs < 0) return problems.Note(kNoSuchCode), false;
    reader.Skip(rs & 15);
    if (rs == 0) break;
    k += rs >> 4;
    if (k >= kBlockSize) return problems.Note(kPastPosition63), false;
    ++k;
  }
  // Past 64 only by a run that passed position 63 in one step.
  if (k > kBlockSize) return problems.Note(kPastPosition63), false;
  return true;
}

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

// The same for a block whose samples are all `value`. Only blocks on the
// frame's edge come here, so the copy through `samples` costs next to nothing.
void StoreFlatBlock(uint8_t value, int x, int y, const Frame& frame, uint8_t* pixels) {
  uint8_t samples[kBlockSize];
  std::memset(samples, value, sizeof(samples));
  StoreBlock(samples, x, y, frame, pixels);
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

// Where the coefficients of a block lie, read from the block once it is
// decoded: cheaper than noting each coefficient's index as it is set. Each
// class but the last has a transform of its own that gives the bytes of the
// full one for such a block.
enum class Spread { kDcOnly, kColumnOnly, kRowOnly, kLowOnly, kAnywhere };

#if defined(__SSE2__)
// The block as 16 vectors: v[2 * row] holds columns 0-3 of the row, v[2 * row + 1] columns 4-7.
inline const __m128i* Quarters(const int32_t* block) { return reinterpret_cast<const __m128i*>(block); }
inline bool AllZero(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF; }
inline __m128i Columns1To3(__m128i v) { return _mm_and_si128(v, _mm_set_epi32(-1, -1, -1, 0)); }
#endif

#if !defined(__SSE2__)
inline Spread ScalarSpread(const int32_t* block) {
  unsigned rows = 0, columns = 0;  // of the AC coefficients that are not zero
  for (int i = 1; i < kBlockSize; ++i) {
    if (block[i] != 0) rows |= 1u << (i >> 3), columns |= 1u << (i & 7);
  }
  if (rows == 0) return Spread::kDcOnly;
  if (columns == 1) return Spread::kColumnOnly;
  if (rows == 1) return Spread::kRowOnly;
  return rows < 16 && columns < 16 ? Spread::kLowOnly : Spread::kAnywhere;
}
#endif

// The spread of a block whose coefficients all lie in rows and columns 0 to 3.
inline Spread LowSpread(const int32_t* block) {
#if defined(__SSE2__)
  const __m128i* v = Quarters(block);
  const __m128i below = _mm_or_si128(_mm_or_si128(v[2], v[4]), v[6]);  // rows 1 to 3
  if (AllZero(Columns1To3(_mm_or_si128(v[0], below)))) return Spread::kColumnOnly;
  return AllZero(below) ? Spread::kRowOnly : Spread::kLowOnly;
#else
  return ScalarSpread(block);
#endif
}

inline Spread CoefficientSpread(const int32_t* block) {
#if defined(__SSE2__)
  const __m128i* v = Quarters(block);
  __m128i right_below = v[3];  // columns 4 to 7 of rows 1 to 7
  for (int i = 5; i < 16; i += 2) right_below = _mm_or_si128(right_below, v[i]);
  __m128i left_below = v[8];  // columns 0 to 3 of rows 4 to 7
  for (int i = 10; i < 16; i += 2) left_below = _mm_or_si128(left_below, v[i]);
  if (AllZero(_mm_or_si128(_mm_or_si128(right_below, left_below), v[1]))) return LowSpread(block);
  const __m128i left_upper = _mm_or_si128(_mm_or_si128(v[2], v[4]), v[6]);  // columns 0 to 3 of rows 1 to 3
  const __m128i columns = Columns1To3(_mm_or_si128(_mm_or_si128(v[0], left_upper), left_below));
  if (AllZero(_mm_or_si128(_mm_or_si128(v[1], right_below), columns))) return Spread::kColumnOnly;
  if (AllZero(_mm_or_si128(_mm_or_si128(right_below, left_below), left_upper))) return Spread::kRowOnly;
  return Spread::kAnywhere;
#else
  return ScalarSpread(block);
#endif
}

// Sets `count` coefficients (a multiple of 8) back to zero with plain vector
// stores. The library's memset of these fixed sizes became a `rep stos`,
// whose start-up cost is that of a whole low-frequency transform.
TARNPAK_ALWAYS_INLINE void ZeroCoefficients(int32_t* block, int count) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < count; i += 8) {
    _mm_store_si128(reinterpret_cast<__m128i*>(block + i), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(block + i + 4), zero);
  }
#else
  std::memset(block, 0, static_cast<size_t>(count) * sizeof(int32_t));
#endif
}

// Zig-zag positions 0 to 9 all lie in rows and columns 0 to 3; position 10
// is row 4, column 0.
constexpr int kLowPrefix = 10;

// The spread of a block that ended at zig-zag position `end`: most blocks
// end early enough to read only a quarter of the block, or none of it.
TARNPAK_ALWAYS_INLINE Spread SpreadOf(const int32_t* block, int end) {
  if (end <= 1) return Spread::kDcOnly;
  if (end <= kLowPrefix) return LowSpread(block);
  return CoefficientSpread(block);
}

// What the output step of every block needs, set up once per scan.
struct BlockOutput {
  const Frame& frame;
  uint8_t* pixels;
  bool wide;                                // the wide build of the transform
  alignas(32) float quant[kBlockSize];      // the factors in natural order, to dequantise a block at once
  alignas(32) uint8_t samples[kBlockSize];  // a block on the right or bottom edge, before it is clipped
};

// The samples of a block that holds more than a DC coefficient, by the
// transform of its spread. Leaves the block all zero again: the
// coefficients that the spread allows, or all of them and the spare slot.
TARNPAK_ALWAYS_INLINE void TransformBlock(BlockOutput& out, Spread spread, int32_t* block, uint8_t* target,
                                          size_t stride) {
  switch (spread) {
    case Spread::kDcOnly:
    case Spread::kColumnOnly:
      (out.wide ? InverseDctColumnToSamplesWide : InverseDctColumnToSamples)(block, out.quant, target, stride);
      for (int i = 0; i < kBlockSize; i += 8) block[i] = 0;
      break;
    case Spread::kRowOnly:
      (out.wide ? InverseDctRowToSamplesWide : InverseDctRowToSamples)(block, out.quant, target, stride);
      ZeroCoefficients(block, 8);
      break;
    case Spread::kLowOnly:
      (out.wide ? InverseDctLowToSamplesWide : InverseDctLowToSamples)(block, out.quant, target, stride);
      ZeroCoefficients(block, kBlockSize / 2);
      break;
    case Spread::kAnywhere:
      (out.wide ? InverseDctToSamplesWide : InverseDctToSamples)(block, out.quant, target, stride);
      ZeroCoefficients(block, kDecodedBlockSize);
      break;
  }
}

// The samples of one decoded luminance block wholly inside the frame, its
// top left corner at `at`, made by the cheapest transform that its
// coefficients allow. Leaves the block all zero again for the next one.
TARNPAK_ALWAYS_INLINE void OutputInsideBlock(BlockOutput& out, int32_t* block, int end, uint8_t* at) {
  const size_t width = static_cast<size_t>(out.frame.width);
  const Spread spread = SpreadOf(block, end);
  if (spread == Spread::kDcOnly) {
    // With only a DC coefficient c every sample of both passes is c and
    // then c * 0.125 exactly: the additions are all of zeros.
    const uint8_t value = ToSample(static_cast<float>(block[0]) * out.quant[0] * kRowScale);
    block[0] = 0;
    const uint64_t row_bytes = value * uint64_t{0x0101010101010101};
    for (size_t row = 0; row < 8; ++row) std::memcpy(at + row * width, &row_bytes, 8);
    return;
  }
  TransformBlock(out, spread, block, at, width);
}

// The same for a block at (x, y) that may pass the frame's right or bottom
// edge: through `samples`, then clipped.
void OutputEdgeBlock(BlockOutput& out, int32_t* block, int end, int x, int y) {
  const Frame& frame = out.frame;
  if (x + 8 <= frame.width && y + 8 <= frame.height) {
    return OutputInsideBlock(
        out, block, end,
        out.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x));
  }
  const Spread spread = SpreadOf(block, end);
  if (spread == Spread::kDcOnly) {
    StoreFlatBlock(ToSample(static_cast<float>(block[0]) * out.quant[0] * kRowScale), x, y, frame, out.pixels);
    block[0] = 0;
    return;
  }
  TransformBlock(out, spread, block, out.samples, 8);
  StoreBlock(out.samples, x, y, frame, out.pixels);
}

constexpr int McuWidth(McuShape shape) { return shape == McuShape::k8x8 ? 8 : 16; }
constexpr int McuHeight(McuShape shape) { return shape == McuShape::k16x16 ? 16 : 8; }
constexpr int LumaBlocks(McuShape shape) { return shape == McuShape::k8x8 ? 1 : shape == McuShape::k16x8 ? 2 : 4; }

// Decodes the MCUs in order. At a fault returns the position of the MCU that
// holds it, else kAllDecoded.
// One build per McuShape and colour: the loops over an MCU's blocks unroll.
template <McuShape kShape, bool kColour>
McuPosition DecodeMcuRows(LumaDecoder& decoder, BitReader& shared_reader, const Frame& frame, uint8_t* pixels,
                          Problems& problems) {
  // A local copy, so that the compiler may keep it in registers; it goes
  // back when the scan is done or stops.
  BitReader reader = shared_reader;
  struct WriteBack {
    BitReader& to;
    const BitReader& from;
    ~WriteBack() { to = from; }
  } write_back{shared_reader, reader};
  int32_t predictor[3] = {0, 0, 0};
  constexpr int mcu_width = McuWidth(kShape);
  constexpr int mcu_height = McuHeight(kShape);
  constexpr int luma_blocks = LumaBlocks(kShape);
  if (frame.width == 0 || frame.height == 0) return kAllDecoded;  // no MCU, no table used
  BlockOutput out{frame, pixels, HasWideTransform(), {}, {}};
  const AcPairTable& pairs = LumaPairs(decoder);
  for (int k = 0; k < kBlockSize; ++k) out.quant[kZigZag[k]] = decoder.quant[0].factor[k];
  alignas(32) int32_t blocks[4][kDecodedBlockSize] = {};
  int ends[4] = {};
  const size_t width = static_cast<size_t>(frame.width);
  const size_t block_offset[4] = {0, 8, 8 * width, 8 * width + 8};  // from the MCU's top left pixel
  for (int mcu_y = 0; mcu_y < frame.height; mcu_y += mcu_height) {
    uint8_t* const row = pixels + static_cast<size_t>(mcu_y) * width;
    const bool rows_inside = mcu_y + mcu_height <= frame.height;
    for (int mcu_x = 0; mcu_x < frame.width; mcu_x += mcu_width) {
      for (int b = 0; b < luma_blocks; ++b) {
        ends[b] = DecodeBlock(reader, decoder.dc[0], decoder.ac[0], pairs, predictor[0], blocks[b], problems);
        if (ends[b] == kBlockFault) return McuPosition{mcu_x, mcu_y};
      }
      for (int n = 1; kColour && n <= 2; ++n) {
        if (!SkipBlock(reader, decoder.dc[1], decoder.ac[1], predictor[n], problems)) return McuPosition{mcu_x, mcu_y};
      }
      if (reader.Overrun()) return problems.Note(kDataPastEnd), McuPosition{mcu_x, mcu_y};
      if (rows_inside && mcu_x + mcu_width <= frame.width) {
        uint8_t* const at = row + mcu_x;
        for (int b = 0; b < luma_blocks; ++b) OutputInsideBlock(out, blocks[b], ends[b], at + block_offset[b]);
      } else {
        for (int b = 0; b < luma_blocks; ++b) {
          OutputEdgeBlock(out, blocks[b], ends[b], mcu_x + (b & 1) * 8, mcu_y + (b >> 1) * 8);
        }
      }
    }
  }
  return kAllDecoded;
}

using McuRows = McuPosition (*)(LumaDecoder&, BitReader&, const Frame&, uint8_t*, Problems&);

template <bool kColour>
McuRows McuRowsOf(McuShape shape) {
  switch (shape) {
    case McuShape::k8x8: return DecodeMcuRows<McuShape::k8x8, kColour>;
    case McuShape::k16x8: return DecodeMcuRows<McuShape::k16x8, kColour>;
    case McuShape::k16x16: break;
  }
  return DecodeMcuRows<McuShape::k16x16, kColour>;
}

McuRows McuRowsFor(McuShape shape, bool colour) { return colour ? McuRowsOf<true>(shape) : McuRowsOf<false>(shape); }

// Decodes every MCU of the scan. Stops at the first fault; the MCU that
// holds it and every later one get kUndecodedPixel. Returns whether it stopped.
bool DecodeMcus(LumaDecoder& decoder, BitReader& reader, bool colour, const Frame& frame, uint8_t* pixels,
                Problems& problems) {
  const McuPosition failed = McuRowsFor(frame.shape, colour)(decoder, reader, frame, pixels, problems);
  if (failed.x < 0) return false;
  FillUndecoded(frame, failed.x, failed.y, McuHeight(frame.shape), pixels);
  return true;
}

// The problem that keeps a scan from being decoded, or nullptr.
const Problem* ScanRefusal(const LumaDecoder& decoder, const Frame& frame, bool colour) {
  // However many scans a stream holds, only the first costs a decode.
  if (frame.scan_decoded) return &kExtraScan;
  if (!frame.valid) return frame.other_frame_type ? &kNotBaseline : &kScanBeforeFrame;
  if (frame.width == 0 || frame.height == 0) return nullptr;  // nothing to decode, no table used
  const bool defined = decoder.quant[0].defined && decoder.dc[0].defined && decoder.ac[0].defined &&
                       (!colour || (decoder.dc[1].defined && decoder.ac[1].defined));
  return defined ? nullptr : &kUndefinedTable;
}

size_t DecodeScan(LumaDecoder& decoder, const Stream& stream, size_t position, Frame& frame, DecodedImage& image,
                  Problems& problems) {
  bool colour = false;
  const size_t data = ScanDataStart(stream, position, colour, problems);
  if (data == kStop) return kStop;
  if (const Problem* refusal = ScanRefusal(decoder, frame, colour)) {
    problems.Note(*refusal);
    return ScanDataEnd(stream, data);
  }
  BitReader reader{stream.data, data, stream.size};
  Problems scan;
  frame.scan_stopped = DecodeMcus(decoder, reader, colour, frame, image.pixels, scan);
  frame.pixels_defined = true;
  frame.scan_decoded = true;
  // Data that passes a restart marker is out of step from there on: that is
  // the problem to name, not what it led to.
  if (reader.RestartRead()) problems.Note(kRestartMarker);
  if (scan.first != nullptr) problems.Note(*scan.first);
  // The search for the marker after the data starts at the data's first
  // byte and passes over data bytes and 0xFF 0x00 pairs as the reader did:
  // it stops at the reader's first marker, or goes on where the reader
  // stopped.
  if (reader.first_marker != BitReader::kNoMarker) return reader.first_marker;
  return ScanDataEnd(stream, reader.position);
}

Kept KeptOf(const Frame& frame) {
  if (!frame.valid || frame.width == 0 || frame.height == 0) return kKeptNothing;
  if (!frame.pixels_defined) return kKeptWhite;
  return frame.scan_stopped ? kKeptPart : kKeptAll;
}

}  // namespace

LumaDecoder::LumaDecoder() {
  for (HuffmanCodeList& list : dc) list.capacity = kDcListEntries;
  for (HuffmanCodeList& list : ac) list.capacity = kAcListEntries;
}

const char* DecodeLuma(LumaDecoder& decoder, DecodedImage& image) {
  const Stream stream = StreamOf(image);
  Problems problems;
  Frame frame;
  image.width = 0;
  image.height = 0;
  ReadSegments(decoder, stream, frame, image, problems, DecodeScan);
  // A frame that no scan reached still has defined pixels.
  if (frame.valid && !frame.pixels_defined) {
    std::memset(image.pixels, kUndecodedPixel, static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
  }
  return problems.first != nullptr ? problems.first->text[KeptOf(frame)] : nullptr;
}

}  // namespace tarnpak
