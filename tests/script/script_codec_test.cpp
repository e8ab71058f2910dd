/*
 * Walks short byte arrays through the script codec and compares the calls it makes with an
 * expected text. Walk drives one reader over the bytes, instruction by instruction, and Echo turns
 * each call into a tagged entry, so one comparison checks the kinds, values and order of the
 * operands. Words are low byte first in the input form and high byte first in the output form. The
 * last test checks the writer's bound instead.
 */
#include "script/script_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fatal_error.h"
#include "support/fake_io.h"

namespace tarnpak {
namespace {

using testing::Bytes;

// Writes back what it is handed, in the output form's byte order.
struct Echo : InstructionVisitor {
  std::string events;
  void Opcode(uint8_t value) { events += FormatText("op%u ", value); }
  void Byte(uint8_t value) { events += FormatText("b%u ", value); }
  void Word(uint16_t value) { events += FormatText("w%04x ", value); }
  void ExpressionToken(uint8_t value) { events += FormatText("t%u ", value); }
  void ExpressionWord(uint16_t value) { events += FormatText("tw%04x ", value); }
  void JumpTarget(uint16_t value) { events += FormatText("j%04x ", value); }
  void MessageRef(uint32_t value) { events += FormatText("m%06x ", value); }
  void ListRef(uint32_t value) { events += FormatText("l%06x ", value); }
  void ListEnd() { events += "end "; }
  // The operand form is dropped, so the text does not show whether a number took one byte or two.
  void NameNumber(OperandForm, uint16_t value) { events += FormatText("n%u ", value); }
  void InlineText(std::string_view text) { events += "text[" + std::string(text) + "] "; }
  void Message(uint8_t leading, std::string_view text) {
    events += FormatText("msg%u[", leading) + std::string(text) + "] ";
  }
  void ListString(std::string_view text) { events += "ls[" + std::string(text) + "] "; }
  void Name(OperandForm, std::string_view text) { events += "name[" + std::string(text) + "] "; }
};

// Stops once the reader is at the end after a whole instruction; `consumed`, if given, receives
// that offset.
template <ScriptForm form>
std::string Walk(const Bytes& bytes, uint32_t* consumed = nullptr) {
  ScriptReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), "t.snx");
  Echo echo;
  while (!reader.AtEnd()) WalkInstruction<form>(reader, echo);
  if (consumed) *consumed = reader.Offset();
  return echo.events;
}

TEST(ScriptCodecTest, ExpressionsKeepTheirLengthAndSwapTheirWords) {
  // The same Expression in both forms: E is 8 either way.
  EXPECT_EQ(Walk<ScriptForm::kInput>({0x03, 0x00, 0x00, 0x15, 0x34, 0x12, 0x01, 0x16, 0xCD, 0xAB, 0x00}),
            "op3 w0000 t21 tw1234 t1 t22 twabcd t0 ");
  EXPECT_EQ(Walk<ScriptForm::kOutput>({0x03, 0x00, 0x00, 0x15, 0x12, 0x34, 0x01, 0x16, 0xAB, 0xCD, 0x00}),
            "op3 w0000 t21 tw1234 t1 t22 twabcd t0 ");
  EXPECT_EQ(Walk<ScriptForm::kInput>({0x11, 0x00, 0x34, 0x12}), "op17 t0 j1234 ");
  // Tokens 20 and 24 stand alone, 23 takes the word after it, and 0 ends the expression, which
  // leaves the last two bytes as the jump target.
  EXPECT_EQ(Walk<ScriptForm::kInput>({0x11, 0x14, 0x18, 0x17, 0x01, 0x00, 0x00, 0x00, 0x00}),
            "op17 t20 t24 t23 tw0001 t0 j0000 ");
}

TEST(ScriptCodecTest, TheOutputFormHoldsReferencesAndNumbers) {
  const Bytes output = {0x15, 0x80, 0x00, 0x02,                                      // message
                        0x17, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0xFF,  // list of two
                        0x18, 0x00, 0xA2, 0x28, 0x01, 0xA0, 0x2A, 0x25, 0x3D, 0x09, 0x26, 0x2F, 'h', 'i', 0x00, 0xC8};
  // Opcodes 24 and 40 hold their number in two bytes (01 A0 is 416), 42 and 61 in one (25 is 37);
  // 0xFF ends the list.
  EXPECT_EQ(Walk<ScriptForm::kOutput>(output),
            "op21 m800002 op23 w0005 l000000 l010002 end op24 n162 op40 n416 op42 n37 op61 b9 n38 op47 text[hi] "
            "op200 ");
}

TEST(ScriptCodecTest, TheInputFormHandsOverStringsWithoutTheirTerminators) {
  // A list's first string is taken even when empty; the second 0 after 'B' ends the list.
  const Bytes input = {0x15, 0x07, 'A',  0x00, 0x17, 0x01, 0x00, 0x00, 'B',
                       0x00, 0x00, 0x18, 'X',  0x00, 0x2F, 0x00, 0xC8};
  uint32_t consumed = 0;
  EXPECT_EQ(Walk<ScriptForm::kInput>(input, &consumed),
            "op21 msg7[A] op23 w0001 ls[] ls[B] end op24 name[X] op47 text[] op200 ");
  EXPECT_EQ(consumed, input.size());
}

TEST(ScriptCodecTest, TheWriterStopsAtItsCapacity) {
  const Bytes input = {0x00};
  ScriptReader site(input.data(), 1, "w.snx");
  uint8_t out[4] = {9, 9, 9, 9};
  // The capacity is one less than the array, so out[3] shows a write past the bound.
  ScriptWriter writer(out, 3, site);
  writer.WriteWord(0x1234);
  // One byte is left, so the word is refused whole: nothing is written and the next single byte
  // still fits.
  EXPECT_THROW(writer.WriteWord(0x5678), FatalError);
  writer.WriteByte(0xAB);
  EXPECT_THROW(writer.WriteByte(0), FatalError);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x12, 0x34, 0xAB, 9}));
}

}  // namespace
}  // namespace tarnpak
