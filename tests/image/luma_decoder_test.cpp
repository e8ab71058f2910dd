#include "image/luma_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "image/luma_reference.h"
#include "image/luma_transform.h"
#include "support/jpeg_fixtures.h"

namespace tarnpak {
namespace {

using testing::Bytes;
using testing::EntropyWriter;
using testing::HuffmanTableData;
using testing::StreamBuilder;

constexpr uint8_t kSentinel = 0xA5;

struct Decoded {
  const char* problem = nullptr;
  int width = 0;
  int height = 0;
  Bytes pixels;
  bool wrote_beyond = false;  // a byte past width x height changed
};

// Decodes `file` from byte `start`, the bytes in an allocation of their own so
// that the sanitizer sees any read past them.
Decoded DecodeBytes(LumaDecoder& decoder, const Bytes& file, size_t start = 0) {
  auto copy = std::make_unique<uint8_t[]>(file.size());
  if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
  static Bytes buffer(kPixelBufferSize);
  std::fill(buffer.begin(), buffer.end(), kSentinel);
  DecodedImage image;
  image.stream = copy.get() + start;
  image.stream_end = copy.get() + file.size();
  image.pixels = buffer.data();
  image.group = kSGroup;
  Decoded out;
  out.problem = DecodeLuma(decoder, image);
  EXPECT_EQ(image.group, kSGroup);
  out.width = image.width;
  out.height = image.height;
  const size_t count = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
  out.pixels.assign(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(count));
  out.wrote_beyond = std::any_of(buffer.begin() + static_cast<ptrdiff_t>(count), buffer.end(),
                                 [](uint8_t b) { return b != kSentinel; });
  return out;
}

const HuffmanTableData& DcLuma() {
  static const HuffmanTableData t = testing::StandardDcTable(false);
  return t;
}
const HuffmanTableData& AcLuma() {
  static const HuffmanTableData t = testing::StandardAcTable(false);
  return t;
}
const HuffmanTableData& DcChroma() {
  static const HuffmanTableData t = testing::StandardDcTable(true);
  return t;
}
const HuffmanTableData& AcChroma() {
  static const HuffmanTableData t = testing::StandardAcTable(true);
  return t;
}

std::array<int, 64> NoAc() { return {}; }

// SOI, one DQT with both tables, SOF0, one DHT with all four tables, SOS,
// `data`, EOI.
Bytes HandStream(int width, int height, uint8_t sampling, int components, const Bytes& data, uint8_t luma_q = 1,
                 uint8_t chroma_q = 1) {
  return StreamBuilder()
      .Marker(0xD8)
      .Dqt({{0x00, testing::FlatQuant(luma_q)}, {0x01, testing::FlatQuant(chroma_q)}})
      .Sof0(width, height, sampling, components)
      .Dht({{0x00, DcLuma()}, {0x01, DcChroma()}, {0x10, AcLuma()}, {0x11, AcChroma()}})
      .Sos(components)
      .Raw(data)
      .Marker(0xD9)
      .Build();
}

Bytes DcOnlyData(const std::vector<int>& differences) {
  EntropyWriter writer;
  for (int difference : differences) writer.Block(DcLuma(), AcLuma(), difference, NoAc());
  return writer.Finish();
}

// Our decoder against libjpeg's integer decoder and against the plain
// reference, on realistic pictures of every sampling the game uses.
struct CrossCase {
  int width, height, components, quality, h, v;
  bool detailed;
};

class LumaCrossCheck : public ::testing::TestWithParam<CrossCase> {};

TEST_P(LumaCrossCheck, MatchesReferenceExactlyAndLibjpegWithinOne) {
  const CrossCase c = GetParam();
  const Bytes scene =
      testing::MakeScene(c.width, c.height, c.components, 7u + static_cast<uint32_t>(c.quality), c.detailed);
  const Bytes stream = testing::EncodeWithLibjpeg(scene, c.width, c.height, c.components, c.quality, c.h, c.v);
  LumaDecoder decoder;
  const Decoded ours = DecodeBytes(decoder, stream);
  ASSERT_EQ(ours.problem, nullptr) << ours.problem;
  ASSERT_EQ(ours.width, c.width);
  ASSERT_EQ(ours.height, c.height);
  EXPECT_FALSE(ours.wrote_beyond);

  testing::ReferenceState state;
  const testing::ReferencePicture reference = testing::ReferenceDecode(state, stream);
  EXPECT_TRUE(reference.pixels == ours.pixels) << "fast decoder differs from the plain one";

  const testing::GreyPicture theirs = testing::DecodeWithLibjpeg(stream);
  ASSERT_EQ(theirs.pixels.size(), ours.pixels.size());
  int above = 0, below = 0, worst = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i) {
    const int difference = int{ours.pixels[i]} - int{theirs.pixels[i]};
    above += difference > 0;
    below += difference < 0;
    worst = std::max(worst, std::abs(difference));
  }
  // Truncation instead of rounding puts us at most one level below the
  // integer transform; measured: never above, never more than one below.
  EXPECT_LE(worst, 1);
  EXPECT_EQ(above, 0);
  RecordProperty("pixels_below_libjpeg", below);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LumaCrossCheck,
    ::testing::Values(CrossCase{640, 480, 3, 75, 2, 2, true}, CrossCase{640, 480, 3, 90, 2, 1, true},
                      CrossCase{640, 480, 3, 60, 1, 1, false}, CrossCase{640, 480, 1, 85, 1, 1, true},
                      CrossCase{690, 480, 3, 75, 2, 2, true}, CrossCase{37, 21, 3, 95, 2, 2, true},
                      CrossCase{45, 13, 1, 30, 1, 1, true}, CrossCase{100, 75, 3, 100, 2, 1, false}));

// Zig-zag positions of the AC coefficients in column 0 and in row 0: blocks
// of either kind take transforms of their own.
constexpr int kColumnPositions[] = {2, 3, 9, 10, 20, 21, 35};
constexpr int kRowPositions[] = {1, 5, 6, 14, 15, 27, 28};

// A zig-zag position for a hand-made coefficient: anywhere, or in column 0
// or row 0 alone, by `shape`.
int HandPosition(int shape, std::mt19937& random) {
  if (shape == 1) return kColumnPositions[random() % std::size(kColumnPositions)];
  if (shape == 2) return kRowPositions[random() % std::size(kRowPositions)];
  return 1 + static_cast<int>(random() % 63);
}

// The guard for the fast paths: random pictures, sizes, samplings and
// qualities, and hand-made blocks with large and long-coded coefficients.
void ExpectFastDecoderEqualsPlainReference() {
  std::mt19937 random(20240601);
  const uint8_t samplings[] = {0x11, 0x21, 0x22};
  for (int round = 0; round < 40; ++round) {
    const int width = 1 + static_cast<int>(random() % 90);
    const int height = 1 + static_cast<int>(random() % 70);
    const int components = random() % 3 == 0 ? 1 : 3;
    const int sampling = static_cast<int>(random() % 3);
    const int quality = 5 + static_cast<int>(random() % 96);
    const Bytes scene = testing::MakeScene(width, height, components, static_cast<uint32_t>(round), round % 2 == 0);
    const Bytes stream =
        testing::EncodeWithLibjpeg(scene, width, height, components, quality, components == 1 || sampling == 0 ? 1 : 2,
                                   components == 3 && sampling == 2 ? 2 : 1);
    LumaDecoder decoder;
    testing::ReferenceState state;
    const Decoded ours = DecodeBytes(decoder, stream);
    ASSERT_EQ(ours.problem, nullptr) << "round " << round << ": " << ours.problem;
    EXPECT_TRUE(testing::ReferenceDecode(state, stream).pixels == ours.pixels) << "round " << round;
    // The bound against libjpeg holds at every quality and size too.
    const testing::GreyPicture theirs = testing::DecodeWithLibjpeg(stream);
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
      const int difference = int{theirs.pixels[i]} - int{ours.pixels[i]};
      ASSERT_TRUE(difference == 0 || difference == 1) << "round " << round << " pixel " << i << ": " << difference;
    }
  }
  // Hand-made blocks: any coefficient value a table can code, in any
  // position, so that long codes, ZRL and clamping all occur.
  LumaDecoder decoder;
  testing::ReferenceState state;
  for (int round = 0; round < 40; ++round) {
    const uint8_t sampling = samplings[round % 3];
    const int components = round % 4 == 0 ? 1 : 3;
    const int width = 8 + static_cast<int>(random() % 40), height = 8 + static_cast<int>(random() % 30);
    const int mcu_w = sampling == 0x11 ? 8 : 16, mcu_h = sampling == 0x22 ? 16 : 8;
    const int mcus = ((width + mcu_w - 1) / mcu_w) * ((height + mcu_h - 1) / mcu_h);
    const int luma = sampling == 0x11 ? 1 : sampling == 0x21 ? 2 : 4;
    EntropyWriter writer;
    for (int m = 0; m < mcus; ++m) {
      for (int b = 0; b < luma + (components == 3 ? 2 : 0); ++b) {
        std::array<int, 64> ac{};
        const int count = static_cast<int>(random() % 12);
        const int shape = static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) {
          const int size = 1 + static_cast<int>(random() % 10);
          const int magnitude = (1 << (size - 1)) + static_cast<int>(random() % (1u << (size - 1)));
          ac[static_cast<size_t>(HandPosition(shape, random))] = random() % 2 ? magnitude : -magnitude;
        }
        const bool chroma = b >= luma;
        writer.Block(chroma ? DcChroma() : DcLuma(), chroma ? AcChroma() : AcLuma(),
                     static_cast<int>(random() % 61) - 30, ac);
      }
    }
    const Bytes stream =
        HandStream(width, height, sampling, components, writer.Finish(), static_cast<uint8_t>(1 + random() % 8), 3);
    const Decoded ours = DecodeBytes(decoder, stream);
    ASSERT_EQ(ours.problem, nullptr) << "hand round " << round;
    EXPECT_TRUE(testing::ReferenceDecode(state, stream).pixels == ours.pixels) << "hand round " << round;
  }
}

TEST(LumaDecoderTest, FastDecoderEqualsPlainReferenceOnManyStreams) { ExpectFastDecoderEqualsPlainReference(); }

// Where the processor has AVX2 the transform runs in its wide build; the
// narrow build, which other processors and the Windows build run, must give
// the same bytes. CTest runs the test above once more with the narrow build
// chosen through the environment, and this one with it, to show that the
// choice took.
TEST(LumaDecoderTest, TransformChoiceFollowsTheEnvironment) {
  const char* choice = std::getenv(kTransformVariable);
  const bool narrow = choice != nullptr && std::string(choice) == "narrow";
  EXPECT_EQ(NarrowTransformChosen(), narrow);
  if (narrow) {
    EXPECT_FALSE(HasWideTransform());
  }
}

// Pictures whose encoder chose its own Huffman tables, at the sizes and
// samplings of the game's data and odd ones, interleaved with standard
// tables and all through one decoder: every look-up table is rebuilt from
// another table's contents, and blocks inside the frame and on its edges,
// flat, low-frequency and detailed, all occur.
TEST(LumaDecoderTest, OwnHuffmanTablesPerPictureMatchTheReference) {
  struct Case {
    int width, height, components, h, v, quality;
    bool own_tables, detailed;
  };
  const Case cases[] = {
      {640, 480, 3, 2, 2, 85, true, true},
      {640, 480, 1, 1, 1, 90, false, false},
      {690, 480, 3, 2, 2, 75, true, true},
      {643, 483, 3, 2, 1, 80, true, false},
      {320, 240, 3, 1, 1, 72, false, true},
      {100, 37, 1, 1, 1, 88, true, true},
      {16, 3, 3, 2, 2, 90, true, true},
      {640, 480, 3, 1, 1, 30, true, true},
      // Back to tables decoded before: the standard ones, then the last own ones and the standard ones again.
      {640, 480, 1, 1, 1, 90, false, false},
      {640, 480, 3, 1, 1, 30, true, true},
      {640, 480, 1, 1, 1, 90, false, false},
  };
  LumaDecoder decoder;
  testing::ReferenceState state;
  for (const Case& c : cases) {
    const Bytes scene =
        testing::MakeScene(c.width, c.height, c.components, static_cast<uint32_t>(c.width + c.quality), c.detailed);
    const Bytes stream =
        testing::EncodeWithLibjpeg(scene, c.width, c.height, c.components, c.quality, c.h, c.v, c.own_tables);
    const Decoded ours = DecodeBytes(decoder, stream);
    ASSERT_EQ(ours.problem, nullptr) << c.width << " x " << c.height << ": " << ours.problem;
    EXPECT_TRUE(testing::ReferenceDecode(state, stream).pixels == ours.pixels)
        << c.width << " x " << c.height << " quality " << c.quality << (c.own_tables ? " own tables" : "");
  }
}

TEST(LumaDecoderTest, DcOnlyBlocksTruncateAfterTheLevelShiftAndClamp) {
  struct Case {
    int dc;
    uint8_t expected;
  };
  // 127.875 truncates to 127; 256 and -1 clamp.
  const Case cases[] = {{-1, 127}, {1, 128}, {0, 128}, {1024, 255}, {-1032, 0}, {-9, 126}, {7, 128}, {8, 129}};
  for (const Case& c : cases) {
    LumaDecoder decoder;
    const Decoded out = DecodeBytes(decoder, HandStream(8, 8, 0x11, 1, DcOnlyData({c.dc})));
    ASSERT_EQ(out.problem, nullptr);
    EXPECT_EQ(out.pixels, Bytes(64, c.expected)) << "DC " << c.dc;
  }
  // The same through a quantisation factor: 5 x -3 = -15 gives 126.125.
  LumaDecoder decoder;
  EXPECT_EQ(DecodeBytes(decoder, HandStream(8, 8, 0x11, 1, DcOnlyData({-3}), 5)).pixels, Bytes(64, 126));
}

TEST(LumaDecoderTest, EndOfBlockAndZeroRunsPlaceCoefficientsByZigZag) {
  // AC value 8 at zig-zag position 17 (natural 33) after a ZRL and a run of 0:
  // checked against the plain reference, and different from a DC-only block.
  std::array<int, 64> ac{};
  ac[17] = 8;
  EntropyWriter writer;
  writer.Block(DcLuma(), AcLuma(), 0, ac);
  const Bytes stream = HandStream(8, 8, 0x11, 1, writer.Finish());
  LumaDecoder decoder;
  const Decoded out = DecodeBytes(decoder, stream);
  ASSERT_EQ(out.problem, nullptr);
  testing::ReferenceState state;
  EXPECT_EQ(out.pixels, testing::ReferenceDecode(state, stream).pixels);
  // Natural index 33 is vertical frequency 4, horizontal 1: row 0 and row 2
  // differ in sign of the vertical cosine.
  EXPECT_GT(out.pixels[0], 128);
  EXPECT_LT(out.pixels[2 * 8], 128);
}

TEST(LumaDecoderTest, LuminanceDcTableGivesTheTwentyNineEntryList) {
  LumaDecoder decoder;
  ASSERT_EQ(DecodeBytes(decoder, HandStream(8, 8, 0x11, 1, DcOnlyData({0}))).problem, nullptr);
  const HuffmanCodeList& list = decoder.dc[0];
  // (code, symbol), with 0xFE separators and the 0xFF end entry.
  const std::vector<std::pair<int, int>> expected = {
      {-1, 0xFE}, {0b00, 0},         {-1, 0xFE}, {0b010, 1},     {0b011, 2}, {0b100, 3},
      {0b101, 4}, {0b110, 5},        {-1, 0xFE}, {0b1110, 6},    {-1, 0xFE}, {0b11110, 7},
      {-1, 0xFE}, {0b111110, 8},     {-1, 0xFE}, {0b1111110, 9}, {-1, 0xFE}, {0b11111110, 10},
      {-1, 0xFE}, {0b111111110, 11}, {-1, 0xFE}, {-1, 0xFE},     {-1, 0xFE}, {-1, 0xFE},
      {-1, 0xFE}, {-1, 0xFE},        {-1, 0xFE}, {-1, 0xFE},     {-1, 0xFF}};
  ASSERT_EQ(expected.size(), 29u);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.entries[i].symbol, expected[i].second) << "entry " << i;
    if (expected[i].first >= 0) {
      EXPECT_EQ(list.entries[i].code, expected[i].first) << "entry " << i;
    }
  }
}

// Four blocks of distinct DC in one MCU land top left, top right, bottom
// left, bottom right, in every stream kind, also in a grey scan with 0x22.
TEST(LumaDecoderTest, McuShapesPlaceLuminanceBlocksInOrder) {
  struct Case {
    uint8_t sampling;
    int components;
    int width, height;
    std::vector<int> block_dc;  // per luminance block, decoding order (DC in units of 8)
    std::vector<int> grid;      // expected DC of each 8 x 8 cell, raster order
  };
  const Case cases[] = {
      {0x22, 1, 16, 16, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {0x22, 3, 16, 16, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {0x12, 1, 16, 16, {1, 2, 3, 4}, {1, 2, 3, 4}},  // every other sampling byte is 16 x 16
      {0x21, 1, 32, 8, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {0x21, 3, 16, 16, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {0x11, 3, 16, 8, {5, 6}, {5, 6}},
  };
  for (const Case& c : cases) {
    EntropyWriter writer;
    const int per_mcu = c.sampling == 0x11 ? 1 : c.sampling == 0x21 ? 2 : 4;
    int previous = 0;
    for (size_t b = 0; b < c.block_dc.size(); ++b) {
      writer.Block(DcLuma(), AcLuma(), c.block_dc[b] * 8 - previous, NoAc());
      previous = c.block_dc[b] * 8;
      if (c.components == 3 && (b + 1) % static_cast<size_t>(per_mcu) == 0) {
        writer.Block(DcChroma(), AcChroma(), 50, NoAc());
        writer.Block(DcChroma(), AcChroma(), -20, NoAc());
      }
    }
    LumaDecoder decoder;
    const Decoded out = DecodeBytes(decoder, HandStream(c.width, c.height, c.sampling, c.components, writer.Finish()));
    ASSERT_EQ(out.problem, nullptr);
    const int cells_x = c.width / 8;
    for (int cell = 0; cell < static_cast<int>(c.grid.size()); ++cell) {
      const int x = (cell % cells_x) * 8, y = (cell / cells_x) * 8;
      EXPECT_EQ(out.pixels[static_cast<size_t>(y * c.width + x)], 128 + c.grid[static_cast<size_t>(cell)])
          << "sampling " << int{c.sampling} << " components " << c.components << " cell " << cell;
    }
  }
}

TEST(LumaDecoderTest, CroppedWidthPictureWritesExactlyItsPixels) {
  // 690 x 480 colour 2x2: 44 x 30 MCUs, the last column only partly stored.
  const Bytes scene = testing::MakeScene(690, 480, 3, 3, true);
  const Bytes stream = testing::EncodeWithLibjpeg(scene, 690, 480, 3, 80, 2, 2);
  LumaDecoder decoder;
  const Decoded out = DecodeBytes(decoder, stream);
  ASSERT_EQ(out.problem, nullptr);
  EXPECT_EQ(out.pixels.size(), 331200u);
  EXPECT_FALSE(out.wrote_beyond);
}

// Segments libjpeg never writes: skipped APPn and comments, a 0xFF in the
// header, several tables per segment, table bytes other than 0 and 0x10,
// selectors that point elsewhere, and stuffed 0xFF bytes in the data.
TEST(LumaDecoderTest, HandBuiltSegmentsAreReadAsTheFormatRulesSay) {
  // A first DC difference of 2047 starts with the code 111111110 (symbol
  // 11): the first data byte is 0xFF and a stuffed 0x00 follows it.
  EntropyWriter writer;
  writer.Block(DcLuma(), AcLuma(), 2047, NoAc());
  writer.Block(DcLuma(), AcLuma(), -2047, NoAc());
  const Bytes data = writer.Finish();
  ASSERT_EQ(data[0], 0xFF);
  ASSERT_EQ(data[1], 0x00);

  // Selectors in the frame and scan headers point at table 1 for Y; the
  // position of the component decides, so Y still uses table 0.
  auto build = [](int components, const Bytes& entropy) {
    Bytes sof = {8, 0, 8, 0, 16, static_cast<uint8_t>(components)};
    Bytes sos = {static_cast<uint8_t>(components)};
    for (int c = 0; c < components; ++c) {
      sof.insert(sof.end(), {static_cast<uint8_t>(c + 1), 0x11, 1});
      sos.insert(sos.end(), {static_cast<uint8_t>(c + 1), 0x11});
    }
    sos.insert(sos.end(), {0, 63, 0});
    return StreamBuilder()
        .Marker(0xD8)
        .Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0xFF, 0xD9, 0})
        .Segment(0xFE, {'n', 'o', 't', 'e', 0xFF, 0xC0, 0xFF})
        .Dqt({{0x03, testing::FlatQuant(9)}, {0x00, testing::FlatQuant(1)}})
        .Segment(0xED, Bytes(300, 0xFF))
        .Segment(0xC0, sof)
        .Dht({{0x12, AcChroma()}, {0x01, DcChroma()}, {0x00, DcLuma()}, {0x10, AcLuma()}})
        .Segment(0xFE, {0xFF, 0xDA})
        .Segment(0xDA, sos)
        .Raw(entropy)
        .Marker(0xD9)
        .Build();
  };
  const Bytes stream = build(1, data);
  // Colour: the chroma blocks, with AC coefficients, between the luminance
  // blocks; AC list 1 comes from the table byte 0x12.
  EntropyWriter colour;
  colour.Block(DcLuma(), AcLuma(), 2047, NoAc());
  std::array<int, 64> chroma_ac{};
  chroma_ac[5] = -3, chroma_ac[40] = 100;
  colour.Block(DcChroma(), AcChroma(), 7, chroma_ac);
  colour.Block(DcChroma(), AcChroma(), -7, chroma_ac);
  colour.Block(DcLuma(), AcLuma(), -2047, NoAc());
  colour.Block(DcChroma(), AcChroma(), 0, chroma_ac);
  colour.Block(DcChroma(), AcChroma(), 0, NoAc());
  const Bytes colour_stream = build(3, colour.Finish());

  for (const Bytes* s : std::array<const Bytes*, 2>{&stream, &colour_stream}) {
    LumaDecoder decoder;
    const Decoded out = DecodeBytes(decoder, testing::MakeC18(*s, 0xFF), 20);
    ASSERT_EQ(out.problem, nullptr) << out.problem;
    ASSERT_EQ(out.width, 16);
    ASSERT_EQ(out.height, 8);
    // 2047 / 8 + 128 clamps to 255; the second block's predictor is back to 0.
    EXPECT_EQ(out.pixels[0], 255);
    EXPECT_EQ(out.pixels[8], 128);
    EXPECT_EQ(out.pixels[7 * 16 + 15], 128);
  }
}

TEST(LumaDecoderTest, TablesCarryOverToTheNextStream) {
  // The first stream defines every table; the second has none of its own.
  const Bytes first = HandStream(8, 8, 0x11, 1, DcOnlyData({80}), 2);
  const Bytes second =
      StreamBuilder().Marker(0xD8).Sof0(8, 8, 0x11, 1).Sos(1).Raw(DcOnlyData({-40})).Marker(0xD9).Build();
  LumaDecoder decoder;
  ASSERT_EQ(DecodeBytes(decoder, first).pixels, Bytes(64, 148));
  const Decoded out = DecodeBytes(decoder, second);
  EXPECT_EQ(out.problem, nullptr);
  EXPECT_EQ(out.pixels, Bytes(64, 118));  // -40 x 2 / 8 = -10
  // A later DQT naming table 1 leaves table 0 alone.
  const Bytes third = StreamBuilder()
                          .Marker(0xD8)
                          .Dqt({{0x02, testing::FlatQuant(50)}})
                          .Sof0(8, 8, 0x11, 1)
                          .Sos(1)
                          .Raw(DcOnlyData({-40}))
                          .Marker(0xD9)
                          .Build();
  EXPECT_EQ(DecodeBytes(decoder, third).pixels, Bytes(64, 118));
}

TEST(LumaDecoderTest, MarkerSearchAfterTheScanStartsAtTheFirstDataByte) {
  // The frame wants two blocks, the data holds one (16 bits, no padding):
  // the second block reads on through the end marker (0xFF as eight 1 bits,
  // 0xD9 passed over) into the zero bytes after it. Decoding still ends at
  // that end marker, found by searching again from the start of the data.
  const Bytes data = DcOnlyData({64});
  ASSERT_EQ(data.size(), 2u);
  Bytes stream = HandStream(16, 8, 0x11, 1, data);
  stream.insert(stream.end(), 40, 0x00);
  LumaDecoder decoder;
  const Decoded out = DecodeBytes(decoder, stream);
  EXPECT_EQ(out.problem, nullptr) << out.problem;
  testing::ReferenceState state;
  EXPECT_EQ(out.pixels, testing::ReferenceDecode(state, stream).pixels);
  EXPECT_EQ(out.pixels[0], 136);
  EXPECT_NE(out.pixels[8], kUndecodedPixel);
}

TEST(LumaDecoderTest, EmptyFrameDecodesNoMcuAndStillEnds) {
  for (auto [width, height] : {std::pair{0, 8}, std::pair{8, 0}}) {
    // A fresh decoder: with no pixel to decode, no table is needed either.
    LumaDecoder decoder;
    const Bytes stream =
        StreamBuilder().Marker(0xD8).Sof0(width, height, 0x11, 1).Sos(1).Raw(DcOnlyData({16})).Marker(0xD9).Build();
    const Decoded out = DecodeBytes(decoder, stream);
    EXPECT_EQ(out.problem, nullptr) << out.problem;
    EXPECT_EQ(out.width, width);
    EXPECT_EQ(out.height, height);
    EXPECT_FALSE(out.wrote_beyond);
  }
}

// Segments that the format skips by their length, placed where a reader
// that took them for something else would go wrong: the picture decodes as
// the plain stream does, without a problem.
TEST(LumaDecoderTest, SegmentsOfOtherCodesAreSkippedByTheirLengthWithoutComplaint) {
  const Bytes data = DcOnlyData({80, -40});
  const Bytes plain = HandStream(16, 8, 0x11, 1, data, 2);
  // A DQT of factor 99 for table 0 inside the segment's 0x47 bytes.
  Bytes hidden_table = {0x00, 0x47, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  hidden_table.insert(hidden_table.end(), 64, 99);
  struct Case {
    const char* name;
    uint8_t code;
    Bytes bytes;  // from the length field on
  };
  const Case cases[] = {
      {"restart code 0xD0", 0xD0, hidden_table},
      {"restart code 0xD7", 0xD7, hidden_table},
      {"progressive frame header", 0xC2, {0x00, 0x0B, 8, 0, 64, 0, 64, 1, 1, 0x22, 0}},
      {"lossless frame header", 0xC3, {0x00, 0x0B, 8, 0, 64, 0, 64, 1, 1, 0x11, 0}},
      {"arithmetic-coding conditioning", 0xCC, {0x00, 0x04, 0x00, 0x11}},
      {"number of lines", 0xDC, {0x00, 0x04, 0x00, 0x08}},
  };
  LumaDecoder plain_decoder;
  const Decoded expected = DecodeBytes(plain_decoder, plain);
  ASSERT_EQ(expected.problem, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Right after SOI, before every table and the frame header.
    Bytes stream(plain.begin(), plain.begin() + 2);
    stream.insert(stream.end(), {0xFF, c.code});
    stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
    stream.insert(stream.end(), plain.begin() + 2, plain.end());
    LumaDecoder decoder;
    const Decoded out = DecodeBytes(decoder, stream);
    EXPECT_EQ(out.problem, nullptr) << out.problem;
    EXPECT_EQ(out.width, 16);
    EXPECT_EQ(out.pixels, expected.pixels);
  }
}

// A stream holds one scan. Any further scans cost no decode, however many:
// the record is that of the first scan alone, with one problem.
TEST(LumaDecoderTest, OnlyTheFirstScanIsDecoded) {
  constexpr int kSide = 64;
  const Bytes first = DcOnlyData(std::vector<int>(kSide * kSide / 64, 0));
  Bytes single = HandStream(kSide, kSide, 0x11, 1, first, 4);
  testing::ReferenceState state;
  const testing::ReferencePicture reference = testing::ReferenceDecode(state, single);
  const Bytes header = StreamBuilder().Sos(1).Build();
  struct Case {
    const char* name;
    Bytes later;  // what stands between the first scan's data and EOI
  };
  Case cases[] = {{"a second scan with data", header}, {"3,000 scan headers without data", {}}};
  const Bytes second = DcOnlyData(std::vector<int>(kSide * kSide / 64, 24));
  cases[0].later.insert(cases[0].later.end(), second.begin(), second.end());
  for (int i = 0; i < 3000; ++i) cases[1].later.insert(cases[1].later.end(), header.begin(), header.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream(single.begin(), single.end() - 2);
    stream.insert(stream.end(), c.later.begin(), c.later.end());
    stream.insert(stream.end(), {0xFF, 0xD9});
    LumaDecoder decoder;
    const Decoded out = DecodeBytes(decoder, stream);
    ASSERT_NE(out.problem, nullptr);
    EXPECT_EQ(std::string(out.problem),
              "the stream has more than one scan; only the first is decoded; the picture is kept as decoded");
    EXPECT_TRUE(out.pixels == reference.pixels);
    EXPECT_EQ(out.pixels, Bytes(kSide * kSide, 128));
  }
}

// Every kind of damage: the decoder stays inside its buffers, ends, gives
// the same result each time, and names the problem.
struct BadCase {
  const char* name;
  Bytes stream;
  const char* problem;      // part of the problem text
  int undecoded_from = -1;  // first pixel index expected to hold kUndecodedPixel, -1: not checked
};

std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  const Bytes good = HandStream(16, 16, 0x11, 1, DcOnlyData({8, 8, 8, 8}));
  cases.push_back({"no end marker", Bytes(good.begin(), good.end() - 2), "end-of-image", -1});
  cases.push_back({"cut inside the data", Bytes(good.begin(), good.end() - 3), "past the end", -1});
  cases.push_back({"cut inside a segment", Bytes(good.begin(), good.begin() + 30), "past the end of the file", -1});
  {
    Bytes body(131, 1);  // two tables and one byte more
    body[0] = 0x00, body[65] = 0x00;
    cases.push_back({"DQT length off",
                     StreamBuilder().Marker(0xD8).Segment(0xDB, body).Raw({good.begin() + 2 + 134, good.end()}).Build(),
                     "quantisation table segment length", -1});
  }
  {
    Bytes body(129, 1);
    body[0] = 0x10;  // 16-bit precision
    cases.push_back({"16-bit DQT",
                     StreamBuilder()
                         .Marker(0xD8)
                         .Segment(0xDB, body)
                         .Sof0(8, 8, 0x11, 1)
                         .Sos(1)
                         .Raw(DcOnlyData({8}))
                         .Marker(0xD9)
                         .Build(),
                     "16-bit", 0});
  }
  {
    HuffmanTableData tiny;
    tiny.counts[0] = 1;  // one code, "0"
    tiny.symbols = {0};
    HuffmanTableData wide;
    wide.counts[0] = 1;  // the one code "0" stands for a DC difference of 33 bits
    wide.symbols = {0x21};
    cases.push_back({"DC size beyond 16",
                     StreamBuilder()
                         .Marker(0xD8)
                         .Dqt({{0, testing::FlatQuant(1)}})
                         .Sof0(8, 8, 0x11, 1)
                         .Dht({{0x00, wide}, {0x10, AcLuma()}})
                         .Sos(1)
                         .Raw(Bytes(8, 0x00))
                         .Marker(0xD9)
                         .Build(),
                     "longer than 16 bits", 0});
    cases.push_back({"no such code",
                     StreamBuilder()
                         .Marker(0xD8)
                         .Dqt({{0, testing::FlatQuant(1)}})
                         .Sof0(8, 8, 0x11, 1)
                         .Dht({{0x00, tiny}, {0x10, AcLuma()}})
                         .Sos(1)
                         .Raw(Bytes(8, 0xFE))
                         .Marker(0xD9)
                         .Build(),
                     "matches no table entry", 0});
  }
  {
    EntropyWriter writer;
    writer.Symbol(DcLuma(), 0);
    for (int i = 0; i < 4; ++i) writer.Symbol(AcLuma(), 0xF0);  // 1 + 64 positions
    cases.push_back({"run past 63", HandStream(8, 8, 0x11, 1, writer.Finish()), "position 63", 0});
    // The same by runs that each end in a coefficient, short enough to be
    // decoded with their value bits in one look-up: 49, 53, 57, 61, then 65.
    EntropyWriter by_coefficients;
    by_coefficients.Symbol(DcLuma(), 0);
    for (int i = 0; i < 3; ++i) by_coefficients.Symbol(AcLuma(), 0xF0);
    for (int i = 0; i < 4; ++i) {
      by_coefficients.Symbol(AcLuma(), 0x31);
      by_coefficients.Bits(1, 1);
    }
    cases.push_back({"coefficient past 63", HandStream(8, 8, 0x11, 1, by_coefficients.Finish()), "position 63", 0});
  }
  {
    HuffmanTableData many;
    many.counts[7] = 16;  // 16 DC codes of 8 bits: more than a DC list holds
    for (int i = 0; i < 16; ++i) many.symbols.push_back(static_cast<uint8_t>(i));
    cases.push_back({"too many codes", StreamBuilder().Marker(0xD8).Dht({{0x00, many}}).Marker(0xD9).Build(),
                     "more codes than its list holds", -1});
    HuffmanTableData over;
    over.counts[0] = 3;  // three codes of one bit
    over.symbols = {0, 1, 2};
    cases.push_back({"codes overflow their length",
                     StreamBuilder().Marker(0xD8).Dht({{0x10, over}}).Marker(0xD9).Build(), "more codes of one length",
                     -1});
  }
  cases.push_back({"DHT length off",
                   StreamBuilder()
                       .Marker(0xD8)
                       .Segment(0xC4, {0x00, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2})
                       .Marker(0xD9)
                       .Build(),
                   "Huffman table segment length", -1});
  cases.push_back({"scan before frame", StreamBuilder().Marker(0xD8).Sos(1).Raw(DcOnlyData({8})).Marker(0xD9).Build(),
                   "before any frame", -1});
  cases.push_back({"frame too large", HandStream(1025, 1024, 0x11, 1, DcOnlyData({8})), "larger than", -1});
  cases.push_back(
      {"frame wider than 16 bits signed", HandStream(40000, 2, 0x11, 1, DcOnlyData({8})), "larger than", -1});
  {
    Bytes fill = good;
    fill.insert(fill.end() - 2, {0xFF, 0xFF});  // FF FF FF D9
    cases.push_back({"fill bytes", fill, "fill bytes", -1});
  }
  {
    Bytes data = DcOnlyData({8, 8});
    data.insert(data.end(), {0xFF, 0xD0});
    const Bytes more = DcOnlyData({8, 8});
    data.insert(data.end(), more.begin(), more.end());
    cases.push_back({"restart marker", HandStream(16, 16, 0x11, 1, data), "restart markers", -1});
  }
  cases.push_back({"progressive frame",
                   StreamBuilder()
                       .Marker(0xD8)
                       .Segment(0xC2, {8, 0, 8, 0, 8, 1, 1, 0x11, 0})
                       .Sos(1)
                       .Raw(DcOnlyData({8}))
                       .Marker(0xD9)
                       .Build(),
                   "not baseline", -1});
  cases.push_back({"segment length below 2",
                   StreamBuilder().Marker(0xD8).Raw({0xFF, 0xE1, 0x00, 0x01}).Marker(0xD9).Build(),
                   "shorter than its own fields", -1});
  cases.push_back({"empty stream", Bytes{}, "end-of-image", -1});
  return cases;
}

TEST(LumaDecoderTest, BadStreamsAreBoundedDeterministicAndNamed) {
  // The result must not depend on what an earlier stream left in the tables.
  const Bytes earlier = HandStream(8, 8, 0x11, 1, DcOnlyData({8}));
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    LumaDecoder first_decoder;
    ASSERT_EQ(DecodeBytes(first_decoder, earlier).problem, nullptr);
    const Decoded first = DecodeBytes(first_decoder, c.stream);
    ASSERT_NE(first.problem, nullptr);
    EXPECT_NE(std::string(first.problem).find(c.problem), std::string::npos) << first.problem;
    EXPECT_FALSE(first.wrote_beyond);
    LumaDecoder second_decoder;
    const Decoded second = DecodeBytes(second_decoder, c.stream);
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_EQ(first.width, second.width);
    if (c.undecoded_from >= 0) {
      ASSERT_GT(first.pixels.size(), static_cast<size_t>(c.undecoded_from));
      EXPECT_TRUE(std::all_of(first.pixels.begin() + c.undecoded_from, first.pixels.end(),
                              [](uint8_t b) { return b == kUndecodedPixel; }));
    }
  }
}

TEST(LumaDecoderTest, ScanWithAnUndefinedTableLeavesTheFrameUndecoded) {
  LumaDecoder decoder;  // a fresh run: no table defined yet
  const Bytes stream = StreamBuilder()
                           .Marker(0xD8)
                           .Dqt({{0, testing::FlatQuant(1)}})
                           .Sof0(24, 8, 0x11, 1)
                           .Sos(1)
                           .Raw(DcOnlyData({8, 8, 8}))
                           .Marker(0xD9)
                           .Build();
  const Decoded out = DecodeBytes(decoder, stream);
  ASSERT_NE(out.problem, nullptr);
  EXPECT_NE(std::string(out.problem).find("no segment has defined"), std::string::npos);
  EXPECT_EQ(out.pixels, Bytes(24 * 8, kUndecodedPixel));
}

}  // namespace
}  // namespace tarnpak
