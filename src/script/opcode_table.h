#pragma once

#include <array>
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
