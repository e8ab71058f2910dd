/*
 * Produces JPEG test input in two ways. MakeScene paints pixels that EncodeWithLibjpeg compresses
 * into a complete stream, while StreamBuilder and EntropyWriter put a stream together by hand,
 * segment by segment and bit by bit, which allows layouts an encoder would not choose. The Huffman
 * tables taken from libjpeg serve both Dht, which writes them out, and EntropyWriter, which
 * derives its codes from them, so the two must be given the same tables. EntropyWriter's bytes go
 * in through Raw, after Sos.
 */
#include "support/jpeg_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include <jpeglib.h>

namespace tarnpak::testing {
namespace {

HuffmanTableData FromLibjpeg(const JHUFF_TBL* table) {
  HuffmanTableData data;
  size_t total = 0;
  // libjpeg leaves bits[0] unused, so counts[i] is the number of codes of length i + 1, and their
  // sum is the number of symbols to copy.
  for (int i = 0; i < 16; ++i) total += data.counts[static_cast<size_t>(i)] = table->bits[i + 1];
  data.symbols.assign(table->huffval, table->huffval + total);
  return data;
}

HuffmanTableData StandardTable(bool ac, bool chroma) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = JCS_YCbCr;
  cinfo.input_components = 3;
  // Fills table slot 0 with the luma tables and slot 1 with the chroma ones. It reads the input
  // colour space, which therefore has to be set first. The tables belong to `cinfo`, hence the
  // copy before it is destroyed.
  jpeg_set_defaults(&cinfo);
  const int index = chroma ? 1 : 0;
  HuffmanTableData data = FromLibjpeg(ac ? cinfo.ac_huff_tbl_ptrs[index] : cinfo.dc_huff_tbl_ptrs[index]);
  jpeg_destroy_compress(&cinfo);
  return data;
}

// The code of every symbol of `table`: (code, length), canonical order.
std::pair<uint32_t, int> CodeOf(const HuffmanTableData& table, uint8_t symbol) {
  // Codes of one length count upwards, and a zero bit is appended on moving to the next length.
  // With two codes of length 2 and one of length 3 they are 00, 01 and 100.
  uint32_t code = 0;
  size_t at = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < table.counts[static_cast<size_t>(length - 1)]; ++i, ++at, ++code) {
      if (table.symbols[at] == symbol) return {code, length};
    }
    code <<= 1;
  }
  throw std::logic_error("symbol not in table");
}

int SizeOf(int value) {
  int magnitude = std::abs(value);
  int size = 0;
  while (magnitude > 0) ++size, magnitude >>= 1;
  return size;
}

uint32_t BitsOf(int value, int size) {
  // JPEG stores a negative value as value + 2^size - 1, so its leading bit is 0: with size 2, -3
  // becomes 00 and -2 becomes 01, while 2 and 3 stay 10 and 11.
  return value >= 0 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value + (1 << size) - 1);
}

}  // namespace

HuffmanTableData StandardDcTable(bool chroma) { return StandardTable(false, chroma); }
HuffmanTableData StandardAcTable(bool chroma) { return StandardTable(true, chroma); }

Bytes MakeScene(int width, int height, int components, uint32_t seed, bool detailed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  struct Disc {
    float x, y, r;
    float colour[3];
  };
  std::vector<Disc> discs(detailed ? 24 : 5);
  for (Disc& disc : discs) {
    // Braced initialisers are evaluated left to right, which fixes the order of the random draws
    // for a given seed.
    disc = {unit(random) * static_cast<float>(width),
            unit(random) * static_cast<float>(height),
            (0.05f + 0.25f * unit(random)) * static_cast<float>(height),
            {unit(random) * 255, unit(random) * 255, unit(random) * 255}};
  }
  std::normal_distribution<float> noise(0.0f, 14.0f);  // drawn from for detailed pictures only
  Bytes samples(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(components));
  size_t at = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Background: red rises to the right, green downwards, blue is constant. Discs replace it,
      // the last one covering a pixel winning. With three values here, `components` may be at most
      // 3.
      float value[3] = {255.0f * static_cast<float>(x) / static_cast<float>(width),
                        255.0f * static_cast<float>(y) / static_cast<float>(height), 128.0f};
      for (const Disc& disc : discs) {
        const float dx = static_cast<float>(x) - disc.x, dy = static_cast<float>(y) - disc.y;
        if (dx * dx + dy * dy < disc.r * disc.r) {
          for (int c = 0; c < 3; ++c) value[c] = disc.colour[c];
        }
      }
      const float texture =
          detailed ? 40.0f * std::sin(static_cast<float>(x) * 0.9f) * std::cos(static_cast<float>(y) * 0.7f) : 0.0f;
      for (int c = 0; c < components; ++c) {
        const float v = value[c] + texture + (detailed ? noise(random) : 0.0f);
        // Texture and noise can leave the byte range, and converting such a float to uint8_t would
        // be undefined.
        samples[at++] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
    }
  }
  return samples;
}

Bytes EncodeWithLibjpeg(const Bytes& samples, int width, int height, int components, int quality, int h_sampling,
                        int v_sampling, bool own_tables, const std::function<void(jpeg_compress_struct&)>& adjust) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // When set, libjpeg computes Huffman tables fitted to this picture instead of using the standard
  // ones.
  cinfo.optimize_coding = own_tables ? TRUE : FALSE;
  cinfo.comp_info[0].h_samp_factor = h_sampling;
  cinfo.comp_info[0].v_samp_factor = v_sampling;
  // Runs after all other settings, so it can override any of them, and before the start call,
  // which fixes them.
  if (adjust) adjust(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(components);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // `buffer` and `size` are final only after jpeg_finish_compress. The memory was allocated by
  // jpeg_mem_dest's destination and is not released with `cinfo`, so it is freed separately.
  Bytes stream(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return stream;
}

Bytes MakeC18(const Bytes& stream, uint8_t header_byte) {
  // The fill value covers the whole file, but the stream overwrites everything past the first 20
  // bytes.
  Bytes file(20 + stream.size(), header_byte);
  std::copy(stream.begin(), stream.end(), file.begin() + 20);
  return file;
}

void EntropyWriter::Bits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    buffer_ = buffer_ << 1 | ((value >> i) & 1);
    if (++bits_ == 8) {
      bytes_.push_back(static_cast<uint8_t>(buffer_));
      // In entropy-coded data an FF byte would read as the start of a marker; the 00 after it
      // marks it as data.
      if (buffer_ == 0xFF) bytes_.push_back(0x00);
      buffer_ = 0;
      bits_ = 0;
    }
  }
}

void EntropyWriter::Symbol(const HuffmanTableData& table, uint8_t symbol) {
  const auto [code, length] = CodeOf(table, symbol);
  Bits(code, length);
}

void EntropyWriter::Block(const HuffmanTableData& dc, const HuffmanTableData& ac, int dc_difference,
                          const std::array<int, 64>& ac_values) {
  const int dc_size = SizeOf(dc_difference);
  Symbol(dc, static_cast<uint8_t>(dc_size));
  if (dc_size > 0) Bits(BitsOf(dc_difference, dc_size), dc_size);
  int run = 0;
  // Index of the last nonzero coefficient; zeros after it are not coded one by one. Entry 0 of
  // `ac_values` is ignored, since the DC difference comes separately.
  int last = 0;
  for (int k = 1; k < 64; ++k) {
    if (ac_values[static_cast<size_t>(k)] != 0) last = k;
  }
  for (int k = 1; k <= last; ++k) {
    const int value = ac_values[static_cast<size_t>(k)];
    if (value == 0) {
      ++run;
      continue;
    }
    while (run >= 16) Symbol(ac, 0xF0), run -= 16;
    // The run has four bits, so longer ones are first cut down by F0 symbols of 16 zeros each.
    // After 18 zeros, the value 5 gives F0, then 23 (run 2, size 3), then the bits 101.
    const int size = SizeOf(value);
    Symbol(ac, static_cast<uint8_t>(run << 4 | size));
    Bits(BitsOf(value, size), size);
    run = 0;
  }
  // End of block, needed only when zeros remain; a nonzero entry 63 already completes the block.
  if (last < 63) Symbol(ac, 0x00);
}

Bytes EntropyWriter::Finish() {
  // Fills the last byte with 1 bits: after 3 bits, five ones follow. On a byte boundary nothing is
  // added.
  if (bits_ > 0) Bits((1u << (8 - bits_)) - 1, 8 - bits_);
  return bytes_;
}

StreamBuilder& StreamBuilder::Marker(uint8_t code) {
  bytes_.push_back(0xFF);
  bytes_.push_back(code);
  return *this;
}

StreamBuilder& StreamBuilder::Segment(uint8_t code, const Bytes& body) {
  Marker(code);
  // The length counts its own two bytes but not the marker, so a 3-byte body gives 00 05. Two
  // bytes limit a body to 65,533.
  const size_t length = body.size() + 2;
  bytes_.push_back(static_cast<uint8_t>(length >> 8));
  bytes_.push_back(static_cast<uint8_t>(length));
  bytes_.insert(bytes_.end(), body.begin(), body.end());
  return *this;
}

StreamBuilder& StreamBuilder::Dqt(const std::vector<std::pair<uint8_t, std::array<uint8_t, 64>>>& tables) {
  Bytes body;
  for (const auto& [which, factors] : tables) {
    body.push_back(which);
    body.insert(body.end(), factors.begin(), factors.end());
  }
  return Segment(0xDB, body);
}

StreamBuilder& StreamBuilder::Sof0(int width, int height, uint8_t sampling, int components) {
  Bytes body = {8,
                static_cast<uint8_t>(height >> 8),
                static_cast<uint8_t>(height),
                static_cast<uint8_t>(width >> 8),
                static_cast<uint8_t>(width),
                static_cast<uint8_t>(components)};
  for (int c = 0; c < components; ++c) {
    body.push_back(static_cast<uint8_t>(c + 1));
    // Horizontal factor in the high four bits, vertical in the low: 0x21 is 2 by 1. Components
    // after the first are 1 by 1 and share quantisation table 1.
    body.push_back(c == 0 ? sampling : 0x11);
    body.push_back(c == 0 ? 0 : 1);
  }
  return Segment(0xC0, body);
}

StreamBuilder& StreamBuilder::Dht(const std::vector<std::pair<uint8_t, HuffmanTableData>>& tables) {
  Bytes body;
  for (const auto& [which, data] : tables) {
    body.push_back(which);
    body.insert(body.end(), data.counts.begin(), data.counts.end());
    body.insert(body.end(), data.symbols.begin(), data.symbols.end());
  }
  return Segment(0xC4, body);
}

StreamBuilder& StreamBuilder::Sos(int components) {
  Bytes body = {static_cast<uint8_t>(components)};
  for (int c = 0; c < components; ++c) {
    body.push_back(static_cast<uint8_t>(c + 1));
    // DC table number in the high four bits, AC in the low: the first component uses tables 0, the
    // others tables 1.
    body.push_back(c == 0 ? 0x00 : 0x11);
  }
  // A baseline scan: coefficients 0 to 63 in one pass, without successive approximation.
  body.insert(body.end(), {0, 63, 0});
  return Segment(0xDA, body);
}

StreamBuilder& StreamBuilder::Raw(const Bytes& data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

std::array<uint8_t, 64> FlatQuant(uint8_t factor) {
  std::array<uint8_t, 64> table;
  table.fill(factor);
  return table;
}

}  // namespace tarnpak::testing
