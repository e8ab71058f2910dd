/*
 * Decodes a script record one instruction at a time. Next looks up the opcode's row and has
 * ReadOperand decode each operand in turn, both moving the shared cursor position_. Operand spans
 * point into the record, so the record must outlive them. Once Next has returned false it keeps
 * doing so.
 */
#include "inspect/output_script.h"

namespace tarnpak::inspect {
namespace {

constexpr uint8_t kListEnd = 0xFF;

// Tokens 21 to 23 of an Expression carry a word.
bool TokenCarriesWord(uint8_t token) { return token >= 21 && token <= 23; }

}  // namespace

// The cursor never passes the record's end, so the subtraction cannot wrap. A failed Take leaves
// the cursor where it was.
bool OutputScriptReader::Take(size_t n) {
  if (record_.size() - position_ < n) return false;
  position_ += static_cast<uint32_t>(n);
  return true;
}

bool OutputScriptReader::ReadOperand(OperandForm form, OutputOperand& operand) {
  operand.form = form;
  operand.offset = position_;
  const uint8_t* at = record_.data() + position_;
  switch (form) {
    case OperandForm::kByte:
    case OperandForm::kMaskImageName:
    case OperandForm::kSGroupImageName:
      if (!Take(1)) return false;
      operand.value = at[0];
      return true;
    case OperandForm::kWord:
    case OperandForm::kJumpTarget:
    case OperandForm::kScriptName:
    case OperandForm::kImageName:
      if (!Take(2)) return false;
      operand.value = uint32_t{at[0]} << 8 | at[1];
      return true;
    case OperandForm::kMessage:
      if (!Take(3)) return false;
      operand.value = uint32_t{at[0]} << 16 | uint32_t{at[1]} << 8 | at[2];
      return true;
    case OperandForm::kMessageList: {
      // A StringRef's first byte is a bank number below 32, so 0xFF can only
      // be the end of the list.
      size_t n = 0;
      while (true) {
        if (position_ >= record_.size()) return false;
        if (record_[position_] == kListEnd) break;
        if (!Take(3)) return false;
        ++n;
      }
      // For the bytes 00 01 02 FF, n is 1: the span covers three bytes and the cursor moves four.
      operand.bytes = record_.subspan(operand.offset, 3 * n);
      ++position_;
      return true;
    }
    case OperandForm::kExpression:
      while (true) {
        if (position_ >= record_.size()) return false;
        const uint8_t token = record_[position_++];
        if (token == 0) break;
        // A word is skipped whole, because a 0 byte inside it must not end the expression: 21, 0,
        // 5, 0 is one token with its word, then the end.
        if (TokenCarriesWord(token) && !Take(2)) return false;
      }
      operand.bytes = record_.subspan(operand.offset, position_ - operand.offset);
      return true;
    case OperandForm::kInlineText:
      while (true) {
        if (position_ >= record_.size()) return false;
        if (record_[position_++] == 0) break;
      }
      operand.bytes = record_.subspan(operand.offset, position_ - operand.offset - 1);
      return true;
  }
  return false;
}

bool OutputScriptReader::Next(OutputInstruction& instruction) {
  if (truncated_ || pad_ || position_ >= record_.size()) return false;
  const bool last_byte_of_even_record = record_.size() % 2 == 0 && position_ + 1 == record_.size();
  const uint8_t opcode = record_[position_];
  const OpcodeRow& row = kOpcodeTable[opcode];
  // Each operand takes at least one byte, so an opcode with operands cannot be whole here. In a
  // record of odd length the same byte counts as truncated instead.
  if (last_byte_of_even_record && row.count > 0) {
    pad_ = true;
    return false;
  }
  maybe_pad_ = last_byte_of_even_record;
  instruction = OutputInstruction{};
  instruction.offset = position_;
  instruction.opcode = opcode;
  instruction.count = row.count;
  ++position_;
  for (uint8_t i = 0; i < row.count; ++i) {
    if (!ReadOperand(row.forms[i], instruction.operands[i])) {
      truncated_ = true;
      // Back to the opcode, so that Offset() tells where the cut-off instruction begins.
      position_ = instruction.offset;
      return false;
    }
  }
  instruction.length = position_ - instruction.offset;
  return true;
}

}  // namespace tarnpak::inspect
