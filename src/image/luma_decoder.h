#pragma once

// The LumaDecoder: baseline JPEG streams of c18 files to 8-bit luminance.
// Colour components are entropy-decoded only, to stay in step with the bits.

#include <cstdint>

#include "image/decoded_image.h"

namespace tarnpak {

inline constexpr int kBlockSize = 64;
inline constexpr int kDcListEntries = 32;   // 15 codes + 16 separators + the end entry
inline constexpr int kAcListEntries = 512;  // 495 codes + 16 separators + the end entry
inline constexpr int kMaxCodeLength = 16;   // bits
inline constexpr int kLookupBits = 11;      // codes this short are found with one table look-up
inline constexpr uint16_t kSeparatorSymbol = 0xFE;
inline constexpr uint16_t kEndSymbol = 0xFF;
// Pixels that no sound part of the stream reached. White: blank on the device.
inline constexpr uint8_t kUndecodedPixel = 0xFF;

struct HuffmanEntry {
  uint16_t code;
  uint16_t symbol;
};

// Codes of each length in turn, each length closed by a separator entry, the
// list closed by the end entry. `lookup` holds, for every 11-bit prefix, the
// symbol and length of the code it starts with (0: a longer code or none).
struct HuffmanCodeList {
  HuffmanEntry entries[kAcListEntries];
  int capacity = kDcListEntries;              // entries this list may use
  int length_start[kMaxCodeLength + 1] = {};  // index of the first code entry of each length
  int length_count[kMaxCodeLength + 1] = {};
  uint32_t first_code[kMaxCodeLength + 1] = {};  // the code of that first entry
  uint16_t lookup[1 << kLookupBits] = {};        // (length << 8) | symbol
  // For AC codes whose value bits also fit the 11-bit prefix: the value
  // (bits 16-31, signed), the zero run plus one (bits 8-12) and the bits taken by code
  // and value together (bits 0-5); 0 where the prefix holds no such pair.
  uint32_t combined[1 << kLookupBits] = {};
  // For AC codes, whatever their value bits: the bits taken by code and value
  // (bits 0-5), EOB (bit 6) and the zero run plus one (bits 8-12), to pass
  // over a colour block whose values are never used; 0 for a longer code.
  uint16_t skip[1 << kLookupBits] = {};
  bool defined = false;
  // The counts and symbols the list was built from, to pass over a DHT that
  // repeats them.
  uint8_t source[kMaxCodeLength + kAcListEntries] = {};
  size_t source_size = 0;
};

// The luminance AC codes two at a time: for every 11-bit prefix, the
// coefficients of the one or two codes (with their value bits) that it holds
// whole, or EOB. Built from AC list 0 when a scan needs it and the list has
// changed, not at every DHT: a stream decodes one scan, however many tables
// it defines. The decoder keeps the last two, for the trees whose pictures
// bring their own tables between pictures with the standard ones.
struct AcPairTable {
  uint64_t entries[1 << kLookupBits] = {};
  uint8_t source[kMaxCodeLength + kAcListEntries] = {};  // what the list was built from
  size_t source_size = 0;                                // 0: built from no list
};

struct QuantTable {
  float factor[kBlockSize] = {};  // entry k: the factor of zig-zag position k
  bool defined = false;
};

enum class McuShape : uint8_t { k8x8, k16x8, k16x16 };

// The decoder state of the whole run: tables defined by one stream stay for
// the next, so a mask's tables serve its picture when the picture has none.
struct LumaDecoder {
  QuantTable quant[2];
  HuffmanCodeList dc[2];
  HuffmanCodeList ac[2];
  AcPairTable luma_pairs[2];
  int recent_pairs = 0;  // the one of the two used last
  LumaDecoder();
};

// Decodes image.stream up to the end-of-image marker, never reading at or
// beyond image.stream_end. Sets width and height from the frame header and
// writes width x height luminance bytes. Only the first scan is decoded:
// however many follow, a stream costs at most one decode of its frame.
// Returns nullptr for a sound stream, else the first problem found followed
// by what the record holds; the pixels are then still fully defined:
// whatever could not be decoded holds kUndecodedPixel. The text lives as
// long as the program.
const char* DecodeLuma(LumaDecoder& decoder, DecodedImage& image);

}  // namespace tarnpak
