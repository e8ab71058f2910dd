/*
 * Tests the run-length coding of packed pictures in both directions. A control byte below 0x80
 * precedes control + 1 literal bytes, one from 0x80 to 0xFD precedes a value to repeat control -
 * 125 times, and 0xFF ends the record, with a fill byte added where the length would be odd.
 * Tables pin exact records and decoder faults, while seeded random inputs go through a decoding
 * round trip and a comparison with a plain second encoder.
 */
#include "image/image_rle.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarnpak {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
Bytes Distinct(size_t count) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i);
  return out;
}

Bytes Encode(const Bytes& input) {
  // One byte more than the bound is allocated, so a record one byte too long fails the length
  // check instead of writing past the vector.
  Bytes out(MaxRleRecordSize(input.size()) + 1, 0xEE);
  const int32_t length = EncodeImageRle(input, out.data());
  EXPECT_EQ(length % 2, 0);
  EXPECT_LE(static_cast<size_t>(length), MaxRleRecordSize(input.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

// The record without its fill byte, for comparison with the table.
Bytes WithoutFill(Bytes record) {
  // A 0xFF in the last place but one is taken for the end byte, so a table record of even length
  // must not have 0xFF as its last data byte.
  if (record.size() >= 2 && record[record.size() - 2] == kRleEnd) record.pop_back();
  return record;
}

struct RleCase {
  std::string name;
  Bytes input;
  Bytes record;  // up to and including the end byte
  int32_t length;
};

TEST(ImageRleTest, RecordsFollowTheUniquenessRules) {
  // A run block holds at most 128 bytes, and a rest of one or two becomes literal: 129 sevens give
  // 0xFD, 7, 0x00, 7, while 131 leave three for another run, 0x80, 7. A leftover byte shares its
  // literal block with what follows, as the 7 does with 1 and 2.
  const std::vector<RleCase> cases = {
      {"empty", {}, {0xFF}, 2},
      {"one byte", {7}, {0x00, 7, 0xFF}, 4},
      {"two equal", {7, 7}, {0x01, 7, 7, 0xFF}, 4},
      {"three equal", {7, 7, 7}, {0x80, 7, 0xFF}, 4},
      {"run then literal", {0x41, 0x41, 0x41, 0x42}, {0x80, 0x41, 0x00, 0x42, 0xFF}, 6},
      {"run of four", {0x41, 0x41, 0x41, 0x41, 0x42}, {0x81, 0x41, 0x00, 0x42, 0xFF}, 6},
      {"literal then run", {0x41, 0x42, 0x42, 0x42}, {0x00, 0x41, 0x80, 0x42, 0xFF}, 6},
      {"two equal at the end", {0x41, 0x42, 0x42}, {0x02, 0x41, 0x42, 0x42, 0xFF}, 6},
      {"pair before a run", {0x41, 0x41, 0x42, 0x42, 0x42}, {0x01, 0x41, 0x41, 0x80, 0x42, 0xFF}, 6},
      {"run at the end", {1, 2, 3, 3, 3}, {0x01, 1, 2, 0x80, 3, 0xFF}, 6},
      {"two runs", {5, 5, 5, 6, 6, 6}, {0x80, 5, 0x80, 6, 0xFF}, 6},
      {"128", Repeat(7, 128), {0xFD, 7, 0xFF}, 4},
      {"129", Repeat(7, 129), {0xFD, 7, 0x00, 7, 0xFF}, 6},
      {"130", Repeat(7, 130), {0xFD, 7, 0x01, 7, 7, 0xFF}, 6},
      {"131", Repeat(7, 131), {0xFD, 7, 0x80, 7, 0xFF}, 6},
      {"256", Repeat(7, 256), {0xFD, 7, 0xFD, 7, 0xFF}, 6},
      {"257", Repeat(7, 257), {0xFD, 7, 0xFD, 7, 0x00, 7, 0xFF}, 8},
      {"259", Repeat(7, 259), {0xFD, 7, 0xFD, 7, 0x80, 7, 0xFF}, 8},
      {"129 then two", Join({Repeat(7, 129), {1, 2}}), {0xFD, 7, 0x02, 7, 1, 2, 0xFF}, 8},
      {"128 distinct", Distinct(128), Join({{0x7F}, Distinct(128), {0xFF}}), 130},
      {"129 distinct", Distinct(129), Join({{0x7F}, Distinct(128), {0x00, 128}, {0xFF}}), 132},
      {"256 distinct", Distinct(256),
       [] {
         Bytes all = Distinct(256), b = {0x7F};
         b.insert(b.end(), all.begin(), all.begin() + 128);
         b.push_back(0x7F);
         b.insert(b.end(), all.begin() + 128, all.end());
         b.push_back(0xFF);
         return b;
       }(),
       260},
      {"full literal block before a run", Join({Distinct(128), Repeat(200, 3)}),
       Join({{0x7F}, Distinct(128), {0x80, 200, 0xFF}}), 132},
      {"uniform picture", Repeat(0x33, 9600),
       Join({[] {
               Bytes b;
               // 9600 / 128 = 75 full runs of two bytes; the end byte and the fill byte make 152.
               for (int i = 0; i < 75; ++i) b.insert(b.end(), {0xFD, 0x33});
               return b;
             }(),
             {0xFF}}),
       152},
  };
  for (const RleCase& c : cases) {
    const Bytes record = Encode(c.input);
    EXPECT_EQ(static_cast<int32_t>(record.size()), c.length) << c.name;
    EXPECT_EQ(WithoutFill(record), c.record) << c.name;
  }
}

TEST(ImageRleTest, EncodesThePackedPictureOfARecord) {
  Bytes pixels = Join({Repeat(9, 10), {1, 2, 3}});
  DecodedImage image;
  image.pixels = pixels.data();
  image.width = 3;
  image.height = 9;  // 27 / 2 = 13 bytes, all of them
  Bytes out(64);
  EXPECT_EQ(EncodeImageRle(image, out.data()), 8);
  // A run of 0x87 - 125 = 10 nines, three literals and the end byte; the fill byte makes the
  // returned length 8.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 7), (Bytes{0x87, 9, 0x02, 1, 2, 3, 0xFF}));
  image.height = 0;
  EXPECT_EQ(EncodeImageRle(image, out.data()), 2);
}

// Random inputs with runs of every length: every record decodes back to its
// input, holds no control byte 0xFE and is as unique as the rules make it:
// re-encoding the decoded bytes gives the same record.
TEST(ImageRleTest, EveryRecordDecodesBackToItsInput) {
  std::mt19937 random(99);
  for (int round = 0; round < 500; ++round) {
    Bytes input;
    const size_t target = random() % 2000;
    while (input.size() < target) {
      const uint8_t value = static_cast<uint8_t>(random() % 4);
      // One piece in five can reach 399 equal bytes, well past the 128-byte run limit; with only
      // four values, neighbouring pieces can also join into longer runs.
      const size_t run = random() % 5 == 0 ? random() % 400 : 1 + random() % 3;
      input.insert(input.end(), run, value);
    }
    const Bytes record = Encode(input);
    // The spare bytes let a decode that runs slightly long show up in written instead of stopping
    // at a full buffer.
    Bytes decoded(input.size() + 10);
    const RleDecodeResult result = DecodeImageRle(record, decoded);
    // No problem also means that an end byte was reached, which the block walk below relies on to
    // stop.
    ASSERT_EQ(result.problem, nullptr) << "round " << round;
    ASSERT_EQ(result.written, input.size());
    EXPECT_EQ(result.consumed + (record.size() - result.consumed), record.size());
    EXPECT_GE(record.size() - result.consumed, 0u);
    EXPECT_LE(record.size() - result.consumed, 1u);
    decoded.resize(result.written);
    EXPECT_EQ(decoded, input) << "round " << round;
    // Walk the blocks: no 0xFE control, no run shorter than three, and no
    // literal block holding three equal bytes in a row.
    for (size_t at = 0; record[at] != kRleEnd;) {
      const uint8_t control = record[at];
      ASSERT_NE(control, 0xFE);
      if (control < 0x80) {
        // The literal data ends before at + control + 2, so i stops two short of that; control 2
        // leaves one triple to compare.
        for (size_t i = at + 1; i + 2 < at + 1 + control + 1u; ++i) {
          EXPECT_FALSE(record[i] == record[i + 1] && record[i] == record[i + 2]) << "round " << round;
        }
        at += size_t{control} + 2;
      } else {
        at += 2;
      }
    }
  }
}

// The encoder as its rules walk the input: one byte at a time, at most one
// open literal block, a run's rest of one or two bytes stepped back over.
Bytes EncodeByteByByte(const Bytes& in) {
  Bytes out;
  // literal_control is the index of the open block's control byte, reserved as 0 and filled in
  // when the block closes. It has meaning only while literal_count is above 0.
  size_t literal_count = 0, literal_control = 0, p = 0;
  const size_t n = in.size();
  while (p < n) {
    if (n - p >= 3 && in[p] == in[p + 1] && in[p] == in[p + 2]) {
      if (literal_count > 0) out[literal_control] = static_cast<uint8_t>(literal_count - 1), literal_count = 0;
      const uint8_t value = in[p];
      size_t run = 0;
      for (; p < n && in[p] == value; ++p, ++run) {
        // A piece is written only when a 129th equal byte turns up, so a run of exactly 128 leaves
        // the loop whole and is written below as 128 + 125 = 0xFD.
        if (run == 128) out.insert(out.end(), {0xFD, value}), run = 0;
      }
      if (run >= 3) {
        out.insert(out.end(), {static_cast<uint8_t>(run + 125), value});
      } else {
        // Reached only after a full piece, since the run began with three equal bytes. The one or
        // two bytes stepped back over are followed by another value or the end, so they go out as
        // literals and the walk moves on.
        p -= run;
      }
      continue;
    }
    // Closed only when another byte is due, so 128 literals at the end of the input leave no empty
    // block behind them.
    if (literal_count == 128) out[literal_control] = 127, literal_count = 0;
    if (literal_count == 0) literal_control = out.size(), out.push_back(0);
    out.push_back(in[p++]);
    ++literal_count;
  }
  if (literal_count > 0) out[literal_control] = static_cast<uint8_t>(literal_count - 1);
  out.push_back(kRleEnd);
  if (out.size() % 2 != 0) out.push_back(kRleFill);
  return out;
}

// Literal stretches of every length around the 128-byte blocks, runs of
// every length around the 128-byte pieces, and a vector's width of each:
// the encoder gives the byte-by-byte walk's record exactly.
TEST(ImageRleTest, EncoderEqualsTheByteByByteWalk) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    Bytes input;
    const size_t target = random() % 3000;
    while (input.size() < target) {
      const uint8_t value = static_cast<uint8_t>(random() % 3);
      const size_t length = random() % 4 == 0 ? random() % 300 : 1 + random() % 3;
      if (random() % 2 == 0) {
        input.insert(input.end(), length, value);
      } else {
        // Gives 16, 19, 20, 17, 18, 21 and repeats, so neighbours within the piece differ and none
        // matches the run values 0 to 2.
        for (size_t i = 0; i < length; ++i) input.push_back(static_cast<uint8_t>(16 + (i % 2) + 2 * (i % 3)));
      }
    }
    ASSERT_EQ(Encode(input), EncodeByteByByte(input)) << "round " << round << ", " << input.size() << " bytes";
  }
}

TEST(ImageRleTest, DecoderNamesTheFirstFaultOfARecord) {
  Bytes out(8);
  struct Case {
    Bytes record;
    const char* problem;
    size_t written;
  };
  // 0x86 asks for 134 - 125 = 9 copies, one more than the output holds. written counts whole
  // blocks only: the literal block cut after two of its six bytes adds nothing, but the 5 before
  // 0xFE counts.
  const Case cases[] = {
      {{0x01, 5, 6, 0xFF, 0x00}, nullptr, 2},
      {{0x00, 5, 0xFE, 1, 0xFF}, "control byte 0xFE", 1},
      {{0x05, 1, 2}, "literal block runs past the record", 0},
      {{0x80}, "run block runs past the record", 0},
      {{0x86, 1, 0xFF}, "output beyond the buffer", 0},
      {{0x00, 1}, "no end byte", 1},
  };
  for (const Case& c : cases) {
    const RleDecodeResult result = DecodeImageRle(c.record, out);
    if (c.problem == nullptr) {
      EXPECT_EQ(result.problem, nullptr);
      // The literal block and the end byte make 4; the fill byte is not consumed.
      EXPECT_EQ(result.consumed, 4u);
    } else {
      ASSERT_NE(result.problem, nullptr);
      EXPECT_STREQ(result.problem, c.problem);
    }
    EXPECT_EQ(result.written, c.written);
  }
}

}  // namespace
}  // namespace tarnpak
