#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/opcode_table.h"

namespace tarnpak::e2e {

// One operand of a script instruction in its input form, decoded by the
// opcode table with no help from the converter's passes.
struct SourceOperand {
  OperandForm form = OperandForm::kByte;
  uint32_t value = 0;               // Byte, Word, JumpTarget; a Message's leading byte
  std::string text;                 // Message string, names, InlineText (no terminator)
  std::vector<std::string> list;    // MessageList strings
  std::vector<uint8_t> expression;  // Expression tokens as stored, final 0 included
};

struct SourceInstruction {
  uint32_t offset = 0;         // input offset
  uint32_t output_offset = 0;  // where the rewritten form must put it
  uint8_t opcode = 0;
  std::vector<SourceOperand> operands;
};

struct SourceScript {
  std::vector<SourceInstruction> instructions;
  uint32_t length = 0;         // input bytes
  uint32_t output_length = 0;  // bytes of the rewritten form before the pad byte
  std::string problem;         // empty when the stream walks cleanly to its end
};

// Walks a script's input form instruction by instruction to its end.
SourceScript WalkSourceScript(const std::vector<uint8_t>& bytes);

// Output size of one decoded instruction, from its input operands alone.
uint32_t OutputSize(const SourceInstruction& instruction);

// The bracket rule of Message operands: a string that starts with 0x02 and
// ends with 0x05 (two bytes at least) is bracketed and stands for the bytes
// between them.
bool IsBracketed(const std::string& text);
std::string MessageKey(const std::string& text);  // what is pooled for a Message

// The model's own phrase replacement (not the converter's ReplacePhrases).
// Shortens a text by the phrase dictionary: each entry in turn replaces its
// first occurrence by its phrase code.
std::string ModelReplacePhrases(std::string text);

}  // namespace tarnpak::e2e
