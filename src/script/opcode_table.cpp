/*
 * Builds the 256-row table from which WalkInstruction learns each opcode's operands, for input and
 * output scripts alike, by copying one row to every opcode that shares a form list.
 */
#include "script/opcode_table.h"

#include <cstddef>
#include <initializer_list>

namespace tarnpak {
namespace {

using F = OperandForm;

constexpr void Set(std::array<OpcodeRow, 256>& table, std::initializer_list<int> opcodes,
                   std::initializer_list<OperandForm> forms) {
  OpcodeRow row;
  // {kWord, kJumpTarget} gives count 2 and leaves forms[2] unread; a list may hold at most
  // kMaxOperands forms.
  for (OperandForm form : forms) row.forms[row.count++] = form;
  for (int opcode : opcodes) table[static_cast<size_t>(opcode)] = row;
}

constexpr std::array<OpcodeRow, 256> BuildOpcodeTable() {
  std::array<OpcodeRow, 256> table{};  // every opcode not named below has no operand
  Set(table, {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 31}, {F::kWord, F::kWord});
  Set(table, {3, 7, 11, 15}, {F::kWord, F::kExpression});
  Set(table, {16}, {F::kJumpTarget});
  // List order is stream order: when the expression is a lone token 0, the target starts at byte 2
  // of the instruction.
  Set(table, {17}, {F::kExpression, F::kJumpTarget});
  Set(table, {18, 19, 20}, {F::kWord});
  Set(table, {21}, {F::kMessage});
  Set(table, {23}, {F::kWord, F::kMessageList});
  Set(table, {24, 25, 60}, {F::kScriptName});
  Set(table, {27, 28}, {F::kWord, F::kJumpTarget});
  Set(table, {32, 58, 107}, {F::kByte});
  Set(table, {40}, {F::kImageName});
  Set(table, {42}, {F::kMaskImageName});
  Set(table, {43}, {F::kWord, F::kByte});
  Set(table, {44}, {F::kByte, F::kByte});
  Set(table, {47}, {F::kInlineText});
  Set(table, {50}, {F::kByte, F::kByte, F::kByte});
  Set(table, {61}, {F::kByte, F::kSGroupImageName});
  return table;
}

}  // namespace

// Constant-initialised, so dynamic initialisers elsewhere can already read it.
const std::array<OpcodeRow, 256> kOpcodeTable = BuildOpcodeTable();

}  // namespace tarnpak
