/*
 * Walks a JPEG stream marker by marker and returns the brightness samples as one byte per pixel.
 * Quantisation and Huffman segments fill the caller's state, the frame header sets the picture and
 * block group sizes, and the scan then uses all of these, so they must be in place before it.
 * Within a scan, each block goes from bits to dequantised coefficients, through the inverse
 * transform and into the picture. The state is not reset, so a stream without tables decodes with
 * those already there.
 */
#include "image/luma_reference.h"

#include <algorithm>

namespace tarnpak::testing {
namespace {

constexpr int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Reads bits from the highest of each byte down. Past the end it supplies zeros, so a short stream
// still fills the picture.
struct Reader {
  const std::vector<uint8_t>& s;
  size_t position = 0;
  uint8_t current = 0;
  int left = 0;

  uint8_t At(size_t i) const { return i < s.size() ? s[i] : 0; }
  int NextBit() {
    if (left > 0) {
      --left;
      return (current >> left) & 1;
    }
    current = At(position);
    // In scan data a 0xFF byte is followed by a stuffed zero that carries no bits, so both are
    // stepped over.
    position += current == 0xFF ? 2 : 1;
    left = 7;
    return (current >> 7) & 1;
  }
  int Receive(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) value = value * 2 + NextBit();
    return value;
  }
};

// Values whose top bit is clear stand for negatives: at size 3, 5 stays 5 but 2 becomes 2 - 8 + 1
// = -5. Size must be at least 1, so callers handle 0 themselves.
int Extend(int value, int size) { return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value; }

// The list holds the codes grouped by length, each group closed by a 0xFE entry. The position
// carries on from one length to the next, so the list must have been filled with all 16 groups.
int DecodeHuffman(Reader& reader, const std::vector<ReferenceEntry>& list) {
  unsigned code = 0;
  size_t entry = 0;
  for (int length = 1; length <= 16; ++length) {
    code = code * 2 + static_cast<unsigned>(reader.NextBit());
    while (list[entry].symbol != 0xFE) {
      if (list[entry].code == code) return list[entry].symbol;
      ++entry;
    }
    ++entry;  // the separator
  }
  return 0;  // sound streams never get here
}

// Inputs come by value, so the output may overwrite the row or column they were read from. Only
// the second pass scales: a lone DC of 8 stays 8 down its column, then gives 8 * 0.125 = 1 in
// every sample.
void Transform(float x0, float x1, float x2, float x3, float x4, float x5, float x6, float x7, bool scale, float* y,
               int stride) {
  const float c1 = 1.38704f, c2 = 1.30656f, c3 = 1.17588f, c5 = 0.785695f, c6 = 0.541196f, c7 = 0.275899f;
  float a0 = x0 + x4;
  float a1 = x0 - x4;
  float b0 = c2 * x2 + c6 * x6;
  float b1 = c6 * x2 - c2 * x6;
  float d0 = c1 * x1 + c3 * x3 + c5 * x5 + c7 * x7;
  float d1 = c3 * x1 - c7 * x3 - c1 * x5 - c5 * x7;
  float d2 = c5 * x1 - c1 * x3 + c7 * x5 + c3 * x7;
  float d3 = c7 * x1 - c5 * x3 + c3 * x5 - c1 * x7;
  if (scale) {
    a0 = a0 * 0.125f, a1 = a1 * 0.125f, b0 = b0 * 0.125f, b1 = b1 * 0.125f;
    d0 = d0 * 0.125f, d1 = d1 * 0.125f, d2 = d2 * 0.125f, d3 = d3 * 0.125f;
  }
  y[0 * stride] = a0 + b0 + d0;
  y[1 * stride] = a1 + b1 + d1;
  y[2 * stride] = a1 - b1 + d2;
  y[3 * stride] = a0 - b0 + d3;
  y[4 * stride] = a0 - b0 - d3;
  y[5 * stride] = a1 - b1 - d2;
  y[6 * stride] = a1 + b1 - d1;
  y[7 * stride] = a0 + b0 - d0;
}

void InverseDct(float* b) {
  for (int c = 0; c < 8; ++c) {
    Transform(b[c], b[8 + c], b[16 + c], b[24 + c], b[32 + c], b[40 + c], b[48 + c], b[56 + c], false, b + c, 8);
  }
  for (int r = 0; r < 8; ++r) {
    float* row = b + 8 * r;
    Transform(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], true, row, 1);
  }
}

void DecodeBlock(Reader& reader, ReferenceState& state, int n, int* predictor, float* block) {
  const int t = n == 0 ? 0 : 1;
  std::fill(block, block + 64, 0.0f);
  const int size = DecodeHuffman(reader, state.dc[t]);
  const int difference = size == 0 ? 0 : Extend(reader.Receive(size), size);
  predictor[n] += difference;
  // The DC value is coded as a difference from the same component's previous block, so the running
  // sum is what gets dequantised.
  block[0] = static_cast<float>(predictor[n]) * state.quant[t][0];
  for (int k = 1; k < 64;) {
    const int rs = DecodeHuffman(reader, state.ac[t]);
    if (rs == 0) break;
    // The high four bits count zeros to skip and the low four give the value's size. From k = 1,
    // 0x23 skips to k = 3, stores at kZigZag[3] = 16 and goes on at 4; 0xF0 passes 16
    // coefficients.
    k += rs >> 4;
    const int s = rs & 15;
    const int value = s == 0 ? 0 : Extend(reader.Receive(s), s);
    // The quantisation table stays in stream order, so it is indexed by k and not by the zigzag
    // position.
    if (k < 64) block[kZigZag[k]] = static_cast<float>(value) * state.quant[t][k];
    ++k;
  }
}

}  // namespace

ReferencePicture ReferenceDecode(ReferenceState& state, const std::vector<uint8_t>& s) {
  ReferencePicture out;
  auto at = [&](size_t i) -> unsigned { return i < s.size() ? s[i] : 0; };
  auto big16 = [&](size_t i) { return at(i) << 8 | at(i + 1); };
  int mcu_w = 8, mcu_h = 8;
  size_t p = 0;
  while (p + 1 < s.size()) {
    while (p < s.size() && s[p] != 0xFF) ++p;
    if (p + 1 >= s.size()) break;
    const unsigned code = s[p + 1];
    const size_t q = p + 2;
    if (code == 0xD9) break;
    if (code == 0xD8) {
      p = q;
    } else if (code == 0xDB) {
      // The length counts its own two bytes: for two tables, 132 - 2 = 130, which two steps of 65
      // bring to zero.
      unsigned remaining = big16(q) - 2;
      size_t r = q + 2;
      while (remaining > 0) {
        float* table = state.quant[at(r) == 0 ? 0 : 1];
        for (int k = 0; k < 64; ++k) table[k] = static_cast<float>(at(r + 1 + static_cast<size_t>(k)));
        r += 65;
        remaining -= 65;
      }
      p = r;
    } else if (code == 0xC0) {
      out.height = static_cast<int>(big16(q + 3));
      out.width = static_cast<int>(big16(q + 5));
      const unsigned sampling = at(q + 9);
      mcu_w = sampling == 0x11 ? 8 : 16;
      mcu_h = sampling == 0x11 || sampling == 0x21 ? 8 : 16;
      out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
      p = q + big16(q);
    } else if (code == 0xC4) {
      unsigned remaining = big16(q) - 2;
      size_t r = q + 2;
      while (remaining > 0) {
        const unsigned which = at(r);
        std::vector<ReferenceEntry>& list = which == 0x00   ? state.dc[0]
                                            : which == 0x01 ? state.dc[1]
                                            : which == 0x10 ? state.ac[0]
                                                            : state.ac[1];
        list.clear();
        size_t symbol = r + 17;
        unsigned total = 0;
        uint16_t c = 0;
        for (int i = 1; i <= 16; ++i) {
          const unsigned count = at(r + static_cast<size_t>(i));
          for (unsigned j = 0; j < count; ++j) list.push_back({c++, static_cast<uint16_t>(at(symbol++))});
          list.push_back({0, 0xFE});
          // Codes of the next length continue from the last one with a zero bit added: after 00
          // the next code is 01, which becomes 010.
          c = static_cast<uint16_t>(c << 1);
          total += count;
        }
        list.push_back({0, 0xFF});
        r += 17 + total;
        remaining -= 17 + total;
      }
      p = r;
    } else if (code == 0xDA) {
      const bool colour = at(q + 1) != 8;
      const size_t data = q + (colour ? 12 : 8);
      Reader reader{s, data};
      int predictor[3] = {0, 0, 0};
      float blocks[4][64];
      float chroma[64];
      const int count = mcu_w == 8 ? 1 : mcu_h == 8 ? 2 : 4;
      for (int my = 0; my < out.height; my += mcu_h) {
        for (int mx = 0; mx < out.width; mx += mcu_w) {
          for (int b = 0; b < count; ++b) DecodeBlock(reader, state, 0, predictor, blocks[b]);
          if (colour) {
            // Colour blocks are interleaved with the brightness blocks, so they must be decoded to
            // keep the reader in step, though their coefficients are then dropped.
            DecodeBlock(reader, state, 1, predictor, chroma);
            DecodeBlock(reader, state, 2, predictor, chroma);
          }
          for (int b = 0; b < count; ++b) InverseDct(blocks[b]);
          for (int i = 0; i < mcu_h; ++i) {
            for (int j = 0; j < mcu_w; ++j) {
              const int b = (i >= 8 ? 2 : 0) + (j >= 8 ? 1 : 0);
              const float shifted = blocks[b][(i % 8) * 8 + j % 8] + 128.0f;
              // Clamping first keeps the float within what an int can hold; the cast then drops
              // the fraction, so 200.7 gives 200.
              int value = static_cast<int>(std::clamp(shifted, -1.0f, 256.0f));
              value = std::clamp(value, 0, 255);
              // Block groups at the right and bottom edges may reach past the picture; the surplus
              // samples are dropped.
              if (my + i < out.height && mx + j < out.width) {
                out.pixels[static_cast<size_t>(my + i) * static_cast<size_t>(out.width) + static_cast<size_t>(mx + j)] =
                    static_cast<uint8_t>(value);
              }
            }
          }
        }
      }
      // The search for the next marker starts again from the scan's first byte, whatever the
      // reader consumed, and passes over stuffed 0xFF 0x00 pairs.
      size_t r = data;
      while (r < s.size()) {
        if (s[r] == 0xFF && at(r + 1) == 0x00) {
          r += 2;
        } else if (s[r] == 0xFF) {
          break;
        } else {
          ++r;
        }
      }
      p = r;
    } else {
      p = q + big16(q);
    }
  }
  return out;
}

}  // namespace tarnpak::testing
