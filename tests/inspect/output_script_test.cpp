#include "inspect/output_script.h"

#include <gtest/gtest.h>

#include "inspect/fixtures.h"

namespace tarnpak::inspect {
namespace {

using testing::Bytes;

struct Walk {
  std::vector<uint32_t> offsets;
  bool truncated = false;
  bool pad = false;
  uint32_t stopped_at = 0;
};

Walk WalkRecord(const Bytes& record) {
  Walk walk;
  OutputScriptReader reader(record);
  OutputInstruction instruction;
  while (reader.Next(instruction)) walk.offsets.push_back(instruction.offset);
  walk.truncated = reader.Truncated();
  walk.pad = reader.PadByte();
  walk.stopped_at = reader.Offset();
  return walk;
}

TEST(OutputScriptTest, DecodesEveryOperandFormOfTheOutputForm) {
  const Bytes record = testing::SampleScripts()[0];
  OutputScriptReader reader(record);
  std::vector<OutputInstruction> all;
  OutputInstruction instruction;
  while (reader.Next(instruction)) all.push_back(instruction);
  ASSERT_EQ(all.size(), 12u);
  EXPECT_FALSE(reader.Truncated());

  EXPECT_EQ(all[1].operands[0].value, 0x800000u);  // StringRef with the bracket flag
  const OutputOperand& list = all[2].operands[1];
  EXPECT_EQ(all[2].operands[0].value, 5u);
  ASSERT_EQ(ListSize(list), 2u);
  EXPECT_EQ(ListRef(list, 1), 0x000002u);
  EXPECT_EQ(all[2].length, 10u);  // opcode, word, two refs, 0xFF
  EXPECT_EQ(all[3].operands[0].value, 0x002Fu);
  EXPECT_EQ(all[4].operands[0].value, 128u);  // a script number is a big-endian word
  EXPECT_EQ(all[6].operands[0].value, 3u);    // a mask number is one byte
  EXPECT_EQ(all[7].operands[1].value, 38u);
  EXPECT_EQ(all[8].operands[0].value, 0x1234u);
  EXPECT_EQ(all[8].operands[1].bytes.size(), 5u);  // 21 with its word, 1, and the final 0
  EXPECT_EQ(all[9].operands[0].bytes.size(), 2u);  // "hi" without its terminator
  EXPECT_EQ(all[11].offset, 0x2Fu);
}

TEST(OutputScriptTest, StopsAtAnInstructionThatRunsPastTheRecord) {
  struct Case {
    const char* what;
    Bytes record;
    uint32_t stopped_at;
  };
  const Case cases[] = {
      {"word", {22, 0, 0x01}, 1},
      {"jump", {16, 0x00}, 0},
      {"message", {21, 0x00, 0x00, 22, 22, 22, 21, 0x00}, 6},
      {"list without its 0xFF", {23, 0x00, 0x01, 0x00, 0x00, 0x00}, 0},
      {"list ref cut short", {23, 0x00, 0x01, 0x00, 0x00, 22}, 0},
      {"expression without its 0", {3, 0x00, 0x01, 0x01, 0x02, 22}, 0},
      {"expression word cut short", {17, 21, 0x00}, 0},
      {"text without its terminator", {47, 'a', 'b', 'c'}, 0},
      {"second operand", {50, 1, 2}, 0},
  };
  for (const Case& c : cases) {
    const Walk walk = WalkRecord(c.record);
    EXPECT_TRUE(walk.truncated) << c.what;
    EXPECT_FALSE(walk.pad) << c.what;
    EXPECT_EQ(walk.stopped_at, c.stopped_at) << c.what;
  }
}

TEST(OutputScriptTest, TellsThePadByteOfAnOddStreamFromAnInstruction) {
  // The last byte of an even record after an odd stream: an opcode that
  // needs operands cannot start there, so it is the pad.
  Walk walk = WalkRecord({22, 22, 22, 21});
  EXPECT_EQ(walk.offsets, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_TRUE(walk.pad);
  EXPECT_FALSE(walk.truncated);
  // An opcode without operands there is an instruction as far as anyone can tell.
  walk = WalkRecord({22, 22, 22, 200});
  EXPECT_EQ(walk.offsets, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_FALSE(walk.pad);
  // An odd record has no pad byte: a cut instruction at its end is a fault.
  walk = WalkRecord({22, 22, 21});
  EXPECT_TRUE(walk.truncated);
}

}  // namespace
}  // namespace tarnpak::inspect
