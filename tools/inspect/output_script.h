#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "script/opcode_table.h"

namespace tarnpak::inspect {

// One operand of an instruction in the output form of a script record.
//   kByte, kMaskImageName, kSGroupImageName: `value` is the byte;
//   kWord, kJumpTarget, kScriptName, kImageName: `value` is the big-endian word;
//   kMessage: `value` is the 24-bit StringRef;
//   kMessageList: `bytes` holds the 3-byte StringRefs, the closing 0xFF left out;
//   kExpression: `bytes` holds the tokens and their words, the final 0 included;
//   kInlineText: `bytes` holds the text, its terminator left out.
struct OutputOperand {
  OperandForm form = OperandForm::kByte;
  uint32_t offset = 0;  // of the operand's first byte in the record
  uint32_t value = 0;
  std::span<const uint8_t> bytes;
};

struct OutputInstruction {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint8_t opcode = 0;
  uint8_t count = 0;
  std::array<OutputOperand, kMaxOperands> operands{};
};

// The StringRef at `index` of a kMessageList operand.
inline uint32_t ListRef(const OutputOperand& list, size_t index) {
  const uint8_t* at = list.bytes.data() + 3 * index;
  return uint32_t{at[0]} << 16 | uint32_t{at[1]} << 8 | at[2];
}
inline size_t ListSize(const OutputOperand& list) { return list.bytes.size() / 3; }

// Walks the instructions of one script record in its output form, by the
// operand rows of kOpcodeTable, never reading past the record.
//
// A record of even length whose instructions fill only all but its last
// byte carries a pad byte there. When that byte cannot begin a whole
// instruction it is the pad; when it is an opcode without operands the two
// readings cannot be told apart, and it is returned as an instruction with
// `MaybePad()` true.
class OutputScriptReader {
 public:
  explicit OutputScriptReader(std::span<const uint8_t> record) : record_(record) {}

  // Decodes the next instruction into `instruction`. Returns false at the
  // end of the record, after the pad byte, or on an instruction that runs
  // past the end (then Truncated() is true).
  bool Next(OutputInstruction& instruction);

  uint32_t Offset() const { return position_; }
  bool Truncated() const { return truncated_; }
  bool PadByte() const { return pad_; }
  bool MaybePad() const { return maybe_pad_; }

 private:
  bool ReadOperand(OperandForm form, OutputOperand& operand);
  bool Take(size_t n);

  std::span<const uint8_t> record_;
  uint32_t position_ = 0;
  bool truncated_ = false;
  bool pad_ = false;
  bool maybe_pad_ = false;
};

}  // namespace tarnpak::inspect
