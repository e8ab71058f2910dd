/*
 * Gives the tests an independent view of c18 pictures: libjpeg's decode of the stream, a walk over
 * its marker segments, and a model of the run-length code in both directions. ComparePacking ties
 * these together by shrinking libjpeg's picture 4 to 1 in each direction and checking packed 4-bit
 * pixels against it. It expects bytes already decoded from their record, as ModelDecodeImageRle
 * yields them. Faults come back as text instead of being asserted here.
 */
#include "e2e/picture_check.h"

#include <algorithm>

namespace tarnpak::e2e {
namespace {

constexpr size_t kHeaderSize = 20;  // c18 header before the stream

// One reduced pixel: the sum of its 4 x 4 source block, and the block's
// first column. A 690-wide picture loses 25 columns on each side.
struct Reduction {
  int width = 0, height = 0;
  // Row by row, one sum per block; with 8-bit samples a sum is at most 16 * 255 = 4080.
  std::vector<uint32_t> sums;
};

Reduction Reduce(const GreyPicture& picture) {
  Reduction r;
  const int start = picture.width == 690 ? 25 : 0;
  const int effective = picture.width == 690 ? 640 : picture.width;
  // Columns and rows left over after division by 4 are dropped: a width of 350 gives 87 blocks and
  // ignores the last 2 columns.
  r.width = effective >> 2;
  r.height = picture.height >> 2;
  r.sums.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height), 0);
  for (int i = 0; i < r.height; ++i) {
    for (int j = 0; j < r.width; ++j) {
      uint32_t sum = 0;
      for (int y = 4 * i; y < 4 * i + 4; ++y) {
        for (int x = start + 4 * j; x < start + 4 * j + 4; ++x) {
          sum += picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)];
        }
      }
      r.sums[static_cast<size_t>(i) * static_cast<size_t>(r.width) + static_cast<size_t>(j)] = sum;
    }
  }
  return r;
}

}  // namespace

GreyPicture DecodeWithLibjpeg(const std::vector<uint8_t>& file) {
  if (file.size() <= kHeaderSize) {
    GreyPicture picture;
    picture.problem = "file too short for a c18 header and a stream";
    return picture;
  }
  return testing::DecodeWithLibjpeg(std::span(file).subspan(kHeaderSize), testing::LibjpegTransform::kFloat);
}

StreamLayout InspectStream(const std::vector<uint8_t>& file) {
  StreamLayout layout;
  size_t p = kHeaderSize;
  // Reads past the end give 0, so a truncated segment yields zero fields instead of an
  // out-of-range access.
  auto at = [&](size_t i) -> uint32_t { return i < file.size() ? file[i] : 0; };
  if (at(p) != 0xFF || at(p + 1) != 0xD8) layout.problem = "no SOI right after the 20-byte header";
  p += 2;
  while (p + 2 <= file.size() && layout.problem.empty()) {
    if (file[p] != 0xFF) {
      layout.problem = "a byte other than a marker between segments";
      break;
    }
    const uint32_t code = file[p + 1];
    if (code == 0xD9) {
      // Bytes after the EOI marker leave this false, as does a stream that runs out before one.
      layout.ends_with_eoi = p + 2 == file.size();
      break;
    }
    // The length counts its own two bytes but not the marker, so the next segment is at p + 2 +
    // length.
    const size_t length = at(p + 2) << 8 | at(p + 3);
    const size_t body = p + 4;
    if (code == 0xC0) {
      ++layout.sof0;
      layout.height = static_cast<int>(at(body + 1) << 8 | at(body + 2));
      layout.width = static_cast<int>(at(body + 3) << 8 | at(body + 4));
      layout.components = static_cast<int>(at(body + 5));
      // Each component takes three bytes: id, sampling factors, quantization table. The arrays
      // hold three entries, while `components` keeps the count as stored.
      for (size_t c = 0; c < static_cast<size_t>(layout.components) && c < 3; ++c) {
        layout.sampling[c] = static_cast<uint8_t>(at(body + 7 + 3 * c));
        layout.quant_table[c] = static_cast<uint8_t>(at(body + 8 + 3 * c));
      }
    } else if (code >= 0xC1 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
      // C4, C8 and CC lie in the same code range but are not frame headers, hence their exclusion.
      ++layout.other_frames;
    } else if (code == 0xDB) {
      // An 8-bit table is one precision and id byte plus 64 values, so a length of 132 holds two.
      // A 16-bit table is longer than this step, but its first byte has cleared the flag by then.
      for (size_t t = body; t < p + 2 + length; t += 65) {
        if ((at(t) >> 4) != 0) layout.table_precision_8 = false;
      }
    } else if (code == 0xDD) {
      ++layout.restart_definitions;
    } else if (code == 0xFE) {
      ++layout.comments;
    }
    p += 2 + length;
    if (code == 0xDA) {
      ++layout.scans;
      layout.scan_components = static_cast<int>(at(body));
      for (size_t c = 0; c < static_cast<size_t>(layout.scan_components) && c < 3; ++c) {
        layout.huffman_tables[c] = static_cast<uint8_t>(at(body + 2 + 2 * c));
      }
      // Entropy-coded data up to the next marker that is not a stuffed 0xFF.
      while (p + 1 < file.size() && !(file[p] == 0xFF && file[p + 1] != 0x00)) {
        if (file[p] == 0xFF) ++p;
        ++p;
      }
      if (p + 1 < file.size() && file[p + 1] >= 0xD0 && file[p + 1] <= 0xD7) ++layout.restart_markers;
    }
  }
  return layout;
}

// Control bytes up to 0x7F announce literals, 0x80 to 0xFD a repeated byte, and 0xFF ends the
// record. On a fault, the bytes decoded so far are kept; encoded_length stays 0 if the end byte
// was not reached.
RleDecoding ModelDecodeImageRle(std::span<const uint8_t> record) {
  RleDecoding out;
  size_t p = 0;
  for (;;) {
    if (p >= record.size()) {
      out.problem = "record ends without the end byte 0xFF";
      return out;
    }
    const uint8_t control = record[p++];
    if (control == 0xFF) break;
    if (control == 0xFE) {
      out.problem = "control byte 0xFE at " + std::to_string(p - 1);
      return out;
    }
    if (control <= 0x7F) {
      // The control value is one less than the literal count, so 0x00 copies one byte and 0x7F
      // copies 128.
      if (p + control + 1 > record.size()) {
        out.problem = "literal block runs past the record";
        return out;
      }
      out.bytes.insert(out.bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(p),
                       record.begin() + static_cast<std::ptrdiff_t>(p + control + 1));
      p += control + 1;
    } else {
      if (p >= record.size()) {
        out.problem = "run block without its byte";
        return out;
      }
      // 0x80 repeats the byte 3 times and 0xFD repeats it 128 times.
      out.bytes.insert(out.bytes.end(), static_cast<size_t>(control - 125), record[p++]);
    }
  }
  out.encoded_length = p;
  // An end byte at an odd count needs one fill byte: p = 7 requires a record of 8 bytes, p = 8
  // also 8. The fill's value is not checked.
  if (record.size() != p + (p & 1)) {
    out.problem =
        "record of " + std::to_string(record.size()) + " bytes, but its end byte is byte " + std::to_string(p);
  }
  return out;
}

// Runs shorter than 3 are gathered as literals, which are held back until a longer run or the end
// of input, so neighbouring short runs share one block. Empty input gives just the end byte.
std::vector<uint8_t> ModelEncodeImageRle(std::span<const uint8_t> input) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> literal;
  auto flush = [&] {
    for (size_t i = 0; i < literal.size(); i += 128) {
      const size_t n = std::min<size_t>(128, literal.size() - i);
      out.push_back(static_cast<uint8_t>(n - 1));
      out.insert(out.end(), literal.begin() + static_cast<std::ptrdiff_t>(i),
                 literal.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    literal.clear();
  };
  size_t p = 0;
  while (p < input.size()) {
    size_t run = 1;
    while (p + run < input.size() && input[p + run] == input[p]) ++run;
    if (run < 3) {
      literal.insert(literal.end(), input.begin() + static_cast<std::ptrdiff_t>(p),
                     input.begin() + static_cast<std::ptrdiff_t>(p + run));
      p += run;
      continue;
    }
    // Pending literals come before this run in the input, so they must be written first.
    flush();
    size_t rest = run;
    // A run of 300 becomes 128 + 128 + 44, and one of 131 becomes 128 + 3. A run of 130 skips this
    // loop.
    while (rest >= 128 + 3 || rest == 128) {  // whole pieces of 128; a rest of 3 or more is one more run
      out.push_back(0xFD);
      out.push_back(input[p]);
      rest -= 128;
    }
    if (rest > 128) {  // 129 or 130: one piece of 128, then 1 or 2 literal bytes
      out.push_back(0xFD);
      out.push_back(input[p]);
      rest -= 128;
    }
    if (rest >= 3) {
      out.push_back(static_cast<uint8_t>(rest + 125));
      out.push_back(input[p]);
    } else {
      // The 0 to 2 bytes left stay pending and join whatever literals follow.
      literal.insert(literal.end(), rest, input[p]);
    }
    p += run;
  }
  flush();
  out.push_back(0xFF);
  return out;
}

std::vector<std::string> ComparePacking(const std::string& name, std::span<const uint8_t> packed,
                                        const GreyPicture& picture, const GreyPicture* mask) {
  std::vector<std::string> problems;
  const Reduction image = Reduce(picture);
  // Two pixels share a byte, the even-numbered one in the high nibble.
  const size_t n = static_cast<size_t>(image.width * image.height) / 2;
  if (packed.size() != n) {
    problems.push_back(name + ": decodes to " + std::to_string(packed.size()) + " bytes, the packed picture has " +
                       std::to_string(n));
    return problems;
  }
  Reduction mask_reduction;
  if (mask != nullptr) {
    mask_reduction = Reduce(*mask);
    if (mask_reduction.sums.size() < 2 * n) {
      problems.push_back(name + ": mask smaller than its picture");
      return problems;
    }
  }
  // The converter decodes with its own single-precision transform and
  // truncates each sample where libjpeg rounds it, so its samples are equal
  // to ours or one level lower, and so are its block sums: its grey level is
  // ours or one darker, never lighter. Mask sums near the threshold of 15 may
  // therefore fall on either side of it (with a margin for the two
  // transforms' own rounding).
  for (size_t i = 0; i < 2 * n && problems.size() < 8; ++i) {
    const int got = i % 2 == 0 ? packed[i / 2] >> 4 : packed[i / 2] & 15;
    // Dividing the sum by 16 gives the block's mean, 0 to 255.
    const uint32_t luminance = image.sums[i] >> 4;
    int want;
    if (mask == nullptr) {
      // Without a mask, white (255) is level 0 and black is level 15.
      want = 15 - static_cast<int>(luminance >> 4);
    } else {
      const uint32_t sum = mask_reduction.sums[i];
      // In this band both outcomes pass, but a visible pixel still has its level checked below.
      // The next branch therefore sees sums from 34 up, and the last one sums of 13 or less.
      if (sum >= 14 && sum <= 33) {
        if (got == 0) continue;
      } else if (sum > 15) {
        if (got != 0)
          problems.push_back(name + ": pixel " + std::to_string(i) + " visible, its mask block sums to " +
                             std::to_string(sum));
        continue;
      } else if (got == 0) {
        problems.push_back(name + ": pixel " + std::to_string(i) + " transparent, its mask block sums to " +
                           std::to_string(sum));
        continue;
      }
      // Level 0 means transparent here, so visible pixels use 1 for white up to 255 / 18 + 1 = 15
      // for black.
      want = static_cast<int>((255 - luminance) / 18 + 1);
    }
    // Higher levels are darker. A sum of 2048 wants level 7, while one lower in all 16 samples,
    // 2032, gives 8, which is accepted too.
    if (got != want && got != std::min(want + 1, 15)) {
      problems.push_back(name + ": pixel " + std::to_string(i) + " has level " + std::to_string(got) +
                         ", libjpeg's decode gives " + std::to_string(want));
    }
  }
  return problems;
}

}  // namespace tarnpak::e2e
