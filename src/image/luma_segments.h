#pragma once

// The segment and table readers of the picture decoder: the walk from marker
// to marker, the quantisation and Huffman tables, the frame and scan headers
// and the end of a scan's entropy-coded data. The walk hands each scan to a
// step of the caller's choice, so that a pass that wants only the tables (the
// ones a later picture starts with) reads them exactly as decoding does.

#include <cstddef>
#include <cstdint>

#include "image/decoded_image.h"
#include "image/luma_decoder.h"

namespace tarnpak {

inline constexpr size_t kStop = static_cast<size_t>(-1);  // a step's answer when decoding cannot go on
// The combined look-up entry: the bits taken by code and value in bits 0-5,
// so that the entry itself is a shift count (a 64-bit shift uses only those
// six bits: no masking on the decoder's critical path), bit 6 for symbol 0
// (EOB in an AC list, difference 0 in a DC list).
inline constexpr uint32_t kCombinedLength = 63;
inline constexpr uint32_t kCombinedEnd = 64;

// The entry of an AcPairTable: bits 0-5 the bits of everything it holds (so
// again the shift count itself), bit 6 EOB alone, bit 7 one coefficient and
// then EOB; bits 8-12 the first zero run plus one, bits 13-17 the second (0:
// no second coefficient), bits 18-23 the bits of the first code and value
// alone; the values in bits 32-47 and 48-63 (both the first's when there is
// one coefficient, so that storing the second changes nothing). 0: the first
// code is longer than the prefix or is a zero run without a coefficient.
inline constexpr uint64_t kPairLength = 63;
inline constexpr uint64_t kPairEndFirst = 64;
inline constexpr uint64_t kPairEndSecond = 128;
inline int PairFirstRun(uint64_t entry) { return static_cast<int>(entry >> 8 & 31); }
inline int PairSecondRun(uint64_t entry) { return static_cast<int>(entry >> 13 & 31); }
inline int PairFirstLength(uint64_t entry) { return static_cast<int>(entry >> 18 & 63); }
inline int32_t PairFirstValue(uint64_t entry) { return static_cast<int16_t>(entry >> 32); }
inline int32_t PairSecondValue(uint64_t entry) { return static_cast<int16_t>(entry >> 48); }

// What the record of a picture with a problem holds.
enum Kept : int { kKeptNothing, kKeptWhite, kKeptPart, kKeptAll, kKeptKinds };

// A problem of a stream, in one text for each way its picture can end,
// joined at compile time: the text handed out lives as long as the program.
struct Problem {
  const char* text[kKeptKinds];
};
#define TARNPAK_LUMA_PROBLEM(name, what)                                                       \
  inline constexpr Problem name = {                                                            \
      {what "; nothing is kept: the record is empty", what "; the picture is kept, all white", \
       what "; the picture is kept, white from the first block not decoded", what "; the picture is kept as decoded"}}

TARNPAK_LUMA_PROBLEM(kSegmentPastEnd, "a marker segment runs past the end of the file");

// The first problem of a stream is the one reported.
struct Problems {
  const Problem* first = nullptr;
  void Note(const Problem& problem) {
    if (first == nullptr) first = &problem;
  }
};

struct Stream {
  const uint8_t* data;
  size_t size;
  unsigned Big16(size_t at) const { return unsigned{data[at]} << 8 | data[at + 1]; }
};

// The bytes of image.stream up to image.stream_end.
inline Stream StreamOf(const DecodedImage& image) {
  return {image.stream, image.stream_end > image.stream ? static_cast<size_t>(image.stream_end - image.stream) : 0};
}

// What the frame headers and scans of one stream have set so far.
struct Frame {
  int width = 0;
  int height = 0;
  McuShape shape = McuShape::k8x8;
  bool valid = false;
  bool pixels_defined = false;  // a scan has written every pixel, decoded or not
  bool scan_stopped = false;    // ... and stopped at damage, leaving the rest white
  // For the whole stream, whatever frame headers follow:
  bool other_frame_type = false;  // a frame header of another type was passed over
  bool scan_decoded = false;      // a scan was decoded; one is all a stream may have
};

// EXTEND of T.81 F.2.2.1: `size` bits read as a signed difference.
inline int32_t Extend(uint32_t value, int size) {
  return value < (1u << (size - 1)) ? static_cast<int32_t>(value) - (int32_t{1} << size) + 1
                                    : static_cast<int32_t>(value);
}

// The pair table of AC list 0: the one of the decoder's two that was built
// from the list as it is, else the older one rebuilt from it. The list must
// be defined.
const AcPairTable& LumaPairs(LumaDecoder& decoder);

// Each reader takes the position just after its marker code and returns the
// position after its segment, or kStop.
size_t SegmentEnd(const Stream& stream, size_t position, Problems& problems);
size_t ReadQuantTables(LumaDecoder& decoder, const Stream& stream, size_t position, Problems& problems);
size_t ReadHuffmanTables(LumaDecoder& decoder, const Stream& stream, size_t position, Problems& problems);
// Sets `frame` and the image's width and height.
size_t ReadFrameHeader(const Stream& stream, size_t position, Frame& frame, DecodedImage& image, Problems& problems);

// The start of a scan's entropy-coded data, or kStop; `colour` tells whether
// the scan holds the two colour components beside the luminance.
size_t ScanDataStart(const Stream& stream, size_t position, bool& colour, Problems& problems);
// The position of the marker that ends the entropy-coded data starting at
// `data` (or the end of the stream).
size_t ScanDataEnd(const Stream& stream, size_t data);

// What the walk does with a scan: called with the position after the SOS
// code, returns where the walk goes on (or kStop).
using ScanStep = size_t (*)(LumaDecoder& decoder, const Stream& stream, size_t position, Frame& frame,
                            DecodedImage& image, Problems& problems);
// The scan step of a pass that wants only the tables: the data is passed over.
size_t PassOverScan(LumaDecoder& decoder, const Stream& stream, size_t position, Frame& frame, DecodedImage& image,
                    Problems& problems);

// Walks the stream from its first byte to the end-of-image marker, reading
// every table and frame header into `decoder` and `frame` and handing every
// scan to `scan`.
void ReadSegments(LumaDecoder& decoder, const Stream& stream, Frame& frame, DecodedImage& image, Problems& problems,
                  ScanStep scan);

}  // namespace tarnpak
