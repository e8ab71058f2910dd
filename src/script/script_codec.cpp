/*
 * Throws the FatalErrors behind the bounds checks of ScriptReader and ScriptWriter; a failed read
 * has not moved the position, so its message gives the offset where it began.
 */
#include "script/script_codec.h"

#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/file_system.h"

namespace tarnpak {

void ScriptReader::Fail(uint32_t offset, std::string_view what) const {
  // This call throws, so the shorter message below is for failures before the first
  // BeginInstruction.
  if (in_instruction_) FailInInstruction(instruction_, offset, what);
  throw FatalError(ToHostPath(path_) + FormatText(": offset 0x%04x: ", offset) + std::string(what));
}

void ScriptReader::FailInInstruction(uint32_t instruction, uint32_t offset, std::string_view what) const {
  std::string message = ToHostPath(path_) + FormatText(": offset 0x%04x: ", offset);
  message += what;
  message += FormatText(" (instruction at 0x%04x, opcode %u)", instruction, data_[instruction]);
  throw FatalError(message);
}

// `bytes` is the size of the whole read, not the shortfall: a word with 1 byte left reports 2.
void ScriptReader::FailTruncated(uint32_t bytes) const {
  Fail(position_, FormatText("the instruction needs %u more byte%s, but the script ends at 0x%04x", bytes,
                             bytes == 1 ? "" : "s", length_));
}

void ScriptReader::FailUnterminated() const {
  Fail(position_, FormatText("a string has no terminating 0 before the script ends at 0x%04x", length_));
}

// Names the reader's current instruction, as an output offset would not point into the script.
void ScriptWriter::FailFull() const {
  site_.Fail(site_.InstructionStart(),
             FormatText("the rewritten script outgrows its %u-byte output buffer", capacity_));
}

}  // namespace tarnpak
