#pragma once

// Test streams for the luminance decoder: pictures encoded by libjpeg in
// memory (libjpeg's own greyscale decode, for comparison, is in
// libjpeg_decode.h), and a builder for streams libjpeg never writes (segments
// in any order and any number, entropy data block by block).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/libjpeg_decode.h"

struct jpeg_compress_struct;

namespace tarnpak::testing {

using Bytes = std::vector<uint8_t>;

// One Huffman table as a DHT carries it.
struct HuffmanTableData {
  std::array<uint8_t, 16> counts{};
  std::vector<uint8_t> symbols;
};

// The tables of T.81 Annex K (K.3 to K.6), as libjpeg sets them by default.
HuffmanTableData StandardDcTable(bool chroma);
HuffmanTableData StandardAcTable(bool chroma);

// A synthetic scene, `components` bytes per pixel (1 grey, 3 RGB): smooth
// shading, hard-edged shapes and, when `detailed`, fine texture and noise.
Bytes MakeScene(int width, int height, int components, uint32_t seed, bool detailed);

// Baseline JPEG stream of `samples` (1 or 3 components). For colour the
// luminance sampling is h x v and chroma 1 x 1. With `own_tables` the
// encoder computes Huffman tables for this picture instead of the standard ones.
// `adjust`, when given, changes the encoder's settings last (progressive
// scans, restart intervals and the like).
Bytes EncodeWithLibjpeg(const Bytes& samples, int width, int height, int components, int quality, int h_sampling = 1,
                        int v_sampling = 1, bool own_tables = false,
                        const std::function<void(jpeg_compress_struct&)>& adjust = {});

// A c18 file: a 20-byte header of `header_byte`, then the stream.
Bytes MakeC18(const Bytes& stream, uint8_t header_byte = 0);

// Entropy-coded data, block by block, with byte stuffing; Finish pads the
// last byte with 1 bits.
class EntropyWriter {
 public:
  void Bits(uint32_t value, int count);
  void Symbol(const HuffmanTableData& table, uint8_t symbol);
  // One block: the DC difference and the quantised AC coefficients in
  // zig-zag order (ac[0] unused), coded with runs, ZRL and EOB.
  void Block(const HuffmanTableData& dc, const HuffmanTableData& ac, int dc_difference,
             const std::array<int, 64>& ac_values);
  Bytes Finish();

 private:
  Bytes bytes_;
  uint32_t buffer_ = 0;
  int bits_ = 0;
};

// Builds a stream segment by segment.
class StreamBuilder {
 public:
  StreamBuilder& Marker(uint8_t code);
  StreamBuilder& Segment(uint8_t code, const Bytes& body);  // the length field is added
  StreamBuilder& Dqt(const std::vector<std::pair<uint8_t, std::array<uint8_t, 64>>>& tables);
  StreamBuilder& Sof0(int width, int height, uint8_t sampling, int components);
  StreamBuilder& Dht(const std::vector<std::pair<uint8_t, HuffmanTableData>>& tables);
  StreamBuilder& Sos(int components);  // selectors and spectral bytes as a baseline scan has them
  StreamBuilder& Raw(const Bytes& data);
  Bytes Build() const { return bytes_; }

 private:
  Bytes bytes_;
};

std::array<uint8_t, 64> FlatQuant(uint8_t factor);

}  // namespace tarnpak::testing
