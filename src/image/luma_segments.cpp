#include "image/luma_segments.h"

#include <algorithm>
#include <cstring>

namespace tarnpak {
namespace {

constexpr size_t kMaxFramePixels = kPixelBufferSize;

TARNPAK_LUMA_PROBLEM(kNoEndMarker, "stream ends without an end-of-image marker");
TARNPAK_LUMA_PROBLEM(kBadSegmentLength, "a marker segment is shorter than its own fields");
TARNPAK_LUMA_PROBLEM(kQuantLengthMismatch, "quantisation table segment length does not match its tables");
TARNPAK_LUMA_PROBLEM(kQuant16Bit, "16-bit quantisation tables are not supported");
TARNPAK_LUMA_PROBLEM(kHuffmanLengthMismatch, "Huffman table segment length does not match its tables");
TARNPAK_LUMA_PROBLEM(kTooManyCodes, "Huffman table has more codes than its list holds");
TARNPAK_LUMA_PROBLEM(kCodesOverflow, "Huffman table has more codes of one length than that length allows");
TARNPAK_LUMA_PROBLEM(kFrameTooLarge, "frame is larger than the 1,048,576-pixel buffer");
TARNPAK_LUMA_PROBLEM(kFillBytes, "fill bytes before a marker");

// Both tables are filled code by code, each code's range of prefixes at once:
// a table is rebuilt for every picture whose encoder chose its own codes.
void BuildLookup(HuffmanCodeList& list) {
  const bool dc_list = list.capacity == kDcListEntries;
  std::memset(list.lookup, 0, sizeof(list.lookup));
  std::memset(list.combined, 0, sizeof(list.combined));
  std::memset(list.skip, 0, sizeof(list.skip));
  for (int length = 1; length <= kLookupBits; ++length) {
    const HuffmanEntry* entry = &list.entries[list.length_start[length]];
    const int shift = kLookupBits - length;
    for (int i = 0; i < list.length_count[length]; ++i) {
      const uint32_t first = uint32_t{entry[i].code} << shift;
      const int symbol = entry[i].symbol;
      const uint16_t value = static_cast<uint16_t>(length << 8 | symbol);
      std::fill_n(list.lookup + first, size_t{1} << shift, value);
      if (!dc_list) {
        const uint32_t step =
            symbol == 0 ? kCombinedEnd | static_cast<uint32_t>(length)
                        : static_cast<uint32_t>((symbol >> 4) + 1) << 8 | static_cast<uint32_t>(length + (symbol & 15));
        std::fill_n(list.skip + first, size_t{1} << shift, static_cast<uint16_t>(step));
      }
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

// The pair entry for the prefix whose combined entry is `first`: the
// combined entry of the bits after the first code and value holds a second
// code whole when its length fits in what the prefix has left.
uint64_t PairEntry(const HuffmanCodeList& list, uint32_t prefix, uint32_t first) {
  if (first == 0) return 0;
  const uint64_t first_length = first & kCombinedLength;
  if (first & kCombinedEnd) return kPairEndFirst | first_length;
  const uint64_t run = first >> 8 & 31;
  const uint64_t value = static_cast<uint16_t>(first >> 16);
  const uint64_t single = first_length | run << 8 | first_length << 18 | value << 32 | value << 48;
  const uint32_t rest = (prefix << first_length) & ((1u << kLookupBits) - 1);
  const uint32_t second = list.combined[rest];
  const uint64_t second_length = second & kCombinedLength;
  if (second == 0 || first_length + second_length > kLookupBits) return single;
  if (second & kCombinedEnd) return (single & ~kPairLength) | kPairEndSecond | (first_length + second_length);
  const uint64_t second_value = static_cast<uint16_t>(second >> 16);
  return (single & ~(kPairLength | uint64_t{0xFFFF} << 48)) | (first_length + second_length) |
         uint64_t{second >> 8 & 31} << 13 | second_value << 48;
}

}  // namespace

namespace {

bool BuiltFrom(const AcPairTable& pairs, const HuffmanCodeList& list) {
  return pairs.source_size != 0 && pairs.source_size == list.source_size &&
         std::memcmp(pairs.source, list.source, list.source_size) == 0;
}

}  // namespace

const AcPairTable& LumaPairs(LumaDecoder& decoder) {
  const HuffmanCodeList& list = decoder.ac[0];
  for (const int which : {decoder.recent_pairs, 1 - decoder.recent_pairs}) {
    if (BuiltFrom(decoder.luma_pairs[which], list)) {
      decoder.recent_pairs = which;
      return decoder.luma_pairs[which];
    }
  }
  decoder.recent_pairs = 1 - decoder.recent_pairs;
  AcPairTable& pairs = decoder.luma_pairs[decoder.recent_pairs];
  for (uint32_t prefix = 0; prefix < (1u << kLookupBits); ++prefix) {
    pairs.entries[prefix] = PairEntry(list, prefix, list.combined[prefix]);
  }
  std::memcpy(pairs.source, list.source, list.source_size);
  pairs.source_size = list.source_size;
  return pairs;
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
    for (int k = 0; k < kBlockSize; ++k)
      table.factor[k] = static_cast<float>(stream.data[at + 1 + static_cast<size_t>(k)]);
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
  frame.scan_stopped = false;
  image.width = 0;
  image.height = 0;
  if (end - position < 10) return problems.Note(kBadSegmentLength), end;
  const unsigned height = stream.Big16(position + 3);
  const unsigned width = stream.Big16(position + 5);
  if (width > 0x7FFF || height > 0x7FFF || size_t{width} * height > kMaxFramePixels) {
    return problems.Note(kFrameTooLarge), end;
  }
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
    if (list.defined && list.source_size == table_size && std::memcmp(list.source, table_bytes, table_size) == 0) {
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

size_t ScanDataStart(const Stream& stream, size_t position, bool& colour, Problems& problems) {
  if (stream.size - position < 2) return problems.Note(kSegmentPastEnd), kStop;
  colour = stream.data[position + 1] != 8;
  const size_t data = position + (colour ? 12 : 8);
  if (data > stream.size) return problems.Note(kSegmentPastEnd), kStop;
  return data;
}

// The end of the data is found by searching it again from its first byte,
// however many bits the blocks took.
size_t ScanDataEnd(const Stream& stream, size_t data) {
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

size_t PassOverScan(LumaDecoder&, const Stream& stream, size_t position, Frame&, DecodedImage&, Problems& problems) {
  bool colour = false;
  const size_t data = ScanDataStart(stream, position, colour, problems);
  return data == kStop ? kStop : ScanDataEnd(stream, data);
}

void ReadSegments(LumaDecoder& decoder, const Stream& stream, Frame& frame, DecodedImage& image, Problems& problems,
                  ScanStep scan) {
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
      case 0xDA: at = scan(decoder, stream, segment, frame, image, problems); break;
      case 0xFF:
        // A fill byte: the marker code is in a later byte.
        problems.Note(kFillBytes);
        at += 1;
        break;
      case 0xC1:
      case 0xC2:
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
      case 0xC9:
      case 0xCA:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF:
        // Passed over like any other segment; remembered only to name the
        // problem if no baseline frame header comes.
        frame.other_frame_type = true;
        at = SegmentEnd(stream, segment, problems);
        break;
      // Every other code has a length, restart markers 0xD0 to 0xD7 too:
      // between segments they are not markers of the entropy-coded data.
      default: at = SegmentEnd(stream, segment, problems); break;
    }
  }
}

}  // namespace tarnpak
