#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnpak {

// How one operand of a script instruction is stored in the input form and
// what it becomes in the output form.
enum class OperandForm : uint8_t {
  kByte,             // 1 byte, copied
  kWord,             // little-endian word in, big-endian word out
  kExpression,       // tokens ended by token 0; tokens 21-23 carry a word
  kJumpTarget,       // input offset in, relocated output offset out
  kMessage,          // leading byte + NUL-terminated string in, StringRef out
  kMessageList,      // strings ended by a 0 byte in, StringRefs + 0xFF out
  kScriptName,       // name in, LookupScript number (word) out
  kImageName,        // name in, LookupImage number (word) out
  kMaskImageName,    // name in, LookupMaskImage number (byte) out
  kSGroupImageName,  // name in, LookupSGroupImage number (byte) out
  kInlineText,       // NUL-terminated text, copied with its terminator
};

inline constexpr size_t kOperandFormCount = 11;

// Bytes that one operand of each form takes in the output form: the column
// beside the opcode table that sizes a rewritten script before it is written.
// A message list takes kOutputBytes per string and one end byte; 0 marks the
// two forms whose output is their input bytes as read (an expression's
// tokens, inline text with its terminator).
struct FormOutputSize {
  OperandForm form;
  uint8_t bytes;
};
inline constexpr std::array<FormOutputSize, kOperandFormCount> kFormOutputSize = {{
    {OperandForm::kByte, 1},
    {OperandForm::kWord, 2},
    {OperandForm::kExpression, 0},
    {OperandForm::kJumpTarget, 2},
    {OperandForm::kMessage, 3},      // a StringRef
    {OperandForm::kMessageList, 3},  // a StringRef per string
    {OperandForm::kScriptName, 2},
    {OperandForm::kImageName, 2},
    {OperandForm::kMaskImageName, 1},
    {OperandForm::kSGroupImageName, 1},
    {OperandForm::kInlineText, 0},
}};
inline constexpr uint32_t kListEndBytes = 1;  // after the StringRefs of a message list

constexpr uint32_t OutputBytes(OperandForm form) { return kFormOutputSize[static_cast<size_t>(form)].bytes; }

// The column is indexed by the form: its rows stay in declaration order.
consteval bool FormOutputSizeInOrder() {
  for (size_t i = 0; i < kOperandFormCount; ++i) {
    if (static_cast<size_t>(kFormOutputSize[i].form) != i) return false;
  }
  return static_cast<size_t>(OperandForm::kInlineText) + 1 == kOperandFormCount;
}
static_assert(FormOutputSizeInOrder());

inline constexpr int kMaxOperands = 3;

// The operands of one opcode, in stream order.
struct OpcodeRow {
  uint8_t count = 0;
  std::array<OperandForm, kMaxOperands> forms{};
};

// One row for every opcode value 0 to 255. Every pass and every reader of
// the output walks instructions through this table, so none can consume
// bytes differently from another.
extern const std::array<OpcodeRow, 256> kOpcodeTable;

}  // namespace tarnpak
