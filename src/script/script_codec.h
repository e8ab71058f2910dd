#pragma once

// Reading and writing script instructions. One walker, driven by
// kOpcodeTable, decodes every instruction operand by operand and hands each
// operand to a visitor; the passes differ only in their visitors, so none can
// consume other bytes than another. The walker reads both the input form of
// the game's scripts and the output form that "snx.pdb" holds.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "script/opcode_table.h"

namespace tarnpak {

enum class ScriptForm : uint8_t {
  kInput,   // words little-endian, strings and names inline
  kOutput,  // words big-endian, StringRefs and catalogue numbers in place of strings and names
};

inline constexpr uint32_t kMaxWorkingString = 1023;  // bytes before the terminator a pass copies
inline constexpr uint8_t kFirstWordToken = 21;       // Expression tokens 21 to 23 carry a word
inline constexpr uint8_t kLastWordToken = 23;
inline constexpr uint8_t kListEndByte = 0xFF;  // ends a MessageList in the output form

// A read position inside the bytes of one script, never past its length.
// Every reader refuses to run past the end with a FatalError that names the
// script, the offset and the instruction.
class ScriptReader {
 public:
  ScriptReader(const uint8_t* data, uint32_t length, std::string_view path)
      : data_(data), length_(length), path_(path) {}

  uint32_t Offset() const { return position_; }
  uint32_t Length() const { return length_; }
  bool AtEnd() const { return position_ >= length_; }
  uint32_t InstructionStart() const { return instruction_; }
  void BeginInstruction() {
    instruction_ = position_;
    in_instruction_ = true;
  }

  uint8_t ReadByte() {
    Need(1);
    return data_[position_++];
  }
  uint8_t PeekByte() const {
    Need(1);
    return data_[position_];
  }
  uint16_t ReadWord() {  // little-endian
    Need(2);
    const uint16_t value = static_cast<uint16_t>(data_[position_] | data_[position_ + 1] << 8);
    position_ += 2;
    return value;
  }
  uint16_t ReadWordBigEndian() {
    Need(2);
    const uint16_t value = static_cast<uint16_t>(data_[position_] << 8 | data_[position_ + 1]);
    position_ += 2;
    return value;
  }
  uint32_t ReadTriple() {  // big-endian, as StringRefs are stored
    Need(3);
    const uint32_t value =
        uint32_t{data_[position_]} << 16 | uint32_t{data_[position_ + 1]} << 8 | data_[position_ + 2];
    position_ += 3;
    return value;
  }
  // The bytes up to the next 0, which is consumed and lies inside the
  // script, so the view's data is a NUL-terminated string.
  std::string_view ReadString() {
    const void* end = AtEnd() ? nullptr : std::memchr(data_ + position_, 0, length_ - position_);
    if (end == nullptr) FailUnterminated();
    const auto size = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - (data_ + position_));
    const std::string_view text(reinterpret_cast<const char*>(data_ + position_), size);
    position_ += size + 1;
    return text;
  }

  // Ends the run: "<path>: offset 0x....: <what> (instruction at 0x...., opcode n)".
  [[noreturn]] void Fail(uint32_t offset, std::string_view what) const;
  // The same for the instruction that starts at `instruction`, which the
  // reader may have passed since.
  [[noreturn]] void FailInInstruction(uint32_t instruction, uint32_t offset, std::string_view what) const;

 private:
  void Need(uint32_t bytes) const {
    if (length_ - position_ < bytes) FailTruncated(bytes);
  }
  [[noreturn]] void FailTruncated(uint32_t bytes) const;
  [[noreturn]] void FailUnterminated() const;

  const uint8_t* data_;
  uint32_t length_;
  std::string_view path_;
  uint32_t position_ = 0;
  uint32_t instruction_ = 0;
  bool in_instruction_ = false;
};

// A write position inside an output buffer, never past its capacity.
// Numbers are written most significant byte first.
class ScriptWriter {
 public:
  ScriptWriter(uint8_t* out, uint32_t capacity, const ScriptReader& site)
      : out_(out), capacity_(capacity), site_(site) {}

  uint32_t Offset() const { return position_; }
  uint8_t* Data() const { return out_; }

  void WriteByte(uint32_t value) {
    Need(1);
    out_[position_++] = static_cast<uint8_t>(value);
  }
  void WriteWord(uint32_t value) {
    Need(2);
    out_[position_] = static_cast<uint8_t>(value >> 8);
    out_[position_ + 1] = static_cast<uint8_t>(value);
    position_ += 2;
  }
  void WriteTriple(uint32_t value) {
    Need(3);
    out_[position_] = static_cast<uint8_t>(value >> 16);
    out_[position_ + 1] = static_cast<uint8_t>(value >> 8);
    out_[position_ + 2] = static_cast<uint8_t>(value);
    position_ += 3;
  }
  // The text and its terminator.
  void WriteString(std::string_view text) {
    Need(static_cast<uint32_t>(text.size()) + 1);
    std::memcpy(out_ + position_, text.data(), text.size());
    position_ += static_cast<uint32_t>(text.size());
    out_[position_++] = 0;
  }

 private:
  void Need(uint32_t bytes) const {
    if (capacity_ - position_ < bytes) FailFull();
  }
  [[noreturn]] void FailFull() const;

  uint8_t* out_;
  uint32_t capacity_;
  const ScriptReader& site_;
  uint32_t position_ = 0;
};

// What the walker hands over, operand by operand. A visitor derives from this
// and hides the calls it cares about; the rest cost nothing.
struct InstructionVisitor {
  void Opcode(uint8_t) {}
  void Byte(uint8_t) {}
  void Word(uint16_t) {}
  void ExpressionToken(uint8_t) {}  // every token, the final 0 included
  void ExpressionWord(uint16_t) {}  // the word after a token 21 to 23
  void JumpTarget(uint16_t) {}
  void InlineText(std::string_view) {}  // without its terminator
  void ListEnd() {}
  // Input form. Texts are without their terminator, which follows them in
  // memory; names can therefore be looked up in place.
  void Message(uint8_t /*leading_byte*/, std::string_view) {}
  void ListString(std::string_view) {}
  void Name(OperandForm, std::string_view) {}
  // Output form.
  void MessageRef(uint32_t) {}
  void ListRef(uint32_t) {}
  void NameNumber(OperandForm, uint16_t) {}
};

template <ScriptForm form>
uint16_t ReadFormWord(ScriptReader& reader) {
  if constexpr (form == ScriptForm::kInput) {
    return reader.ReadWord();
  } else {
    return reader.ReadWordBigEndian();
  }
}

// One whole Expression, up to and including its token 0.
template <ScriptForm form, class Visitor>
void WalkExpression(ScriptReader& reader, Visitor& visitor) {
  for (;;) {
    const uint8_t token = reader.ReadByte();
    visitor.ExpressionToken(token);
    if (token == 0) return;
    if (token >= kFirstWordToken && token <= kLastWordToken) visitor.ExpressionWord(ReadFormWord<form>(reader));
  }
}

// A string that a pass copies into its working buffer.
inline std::string_view ReadWorkingString(ScriptReader& reader) {
  const uint32_t start = reader.Offset();
  const std::string_view text = reader.ReadString();
  if (text.size() > kMaxWorkingString) {
    reader.Fail(start, "a string of " + std::to_string(text.size()) +
                           " bytes, longer than the 1023 bytes a message or name may hold");
  }
  return text;
}

template <class Visitor>
void WalkInputOperand(OperandForm operand, ScriptReader& reader, Visitor& visitor) {
  switch (operand) {
    case OperandForm::kByte: visitor.Byte(reader.ReadByte()); break;
    case OperandForm::kWord: visitor.Word(reader.ReadWord()); break;
    case OperandForm::kExpression: WalkExpression<ScriptForm::kInput>(reader, visitor); break;
    case OperandForm::kJumpTarget: visitor.JumpTarget(reader.ReadWord()); break;
    case OperandForm::kMessage: {
      const uint8_t leading = reader.ReadByte();
      visitor.Message(leading, ReadWorkingString(reader));
      break;
    }
    case OperandForm::kMessageList:
      // The first string is always there; after each terminator a 0 ends
      // the list, any other byte begins the next string.
      do {
        visitor.ListString(ReadWorkingString(reader));
      } while (reader.PeekByte() != 0);
      reader.ReadByte();
      visitor.ListEnd();
      break;
    case OperandForm::kScriptName:
    case OperandForm::kImageName:
    case OperandForm::kMaskImageName:
    case OperandForm::kSGroupImageName: visitor.Name(operand, ReadWorkingString(reader)); break;
    case OperandForm::kInlineText: visitor.InlineText(reader.ReadString()); break;
  }
}

template <class Visitor>
void WalkOutputOperand(OperandForm operand, ScriptReader& reader, Visitor& visitor) {
  switch (operand) {
    case OperandForm::kByte: visitor.Byte(reader.ReadByte()); break;
    case OperandForm::kWord: visitor.Word(reader.ReadWordBigEndian()); break;
    case OperandForm::kExpression: WalkExpression<ScriptForm::kOutput>(reader, visitor); break;
    case OperandForm::kJumpTarget: visitor.JumpTarget(reader.ReadWordBigEndian()); break;
    case OperandForm::kMessage: visitor.MessageRef(reader.ReadTriple()); break;
    case OperandForm::kMessageList:
      // A list StringRef never carries bit 23 and names at most bank 30, so
      // its first byte is never the end byte 0xFF.
      while (reader.PeekByte() != kListEndByte) visitor.ListRef(reader.ReadTriple());
      reader.ReadByte();
      visitor.ListEnd();
      break;
    case OperandForm::kScriptName:
    case OperandForm::kImageName: visitor.NameNumber(operand, reader.ReadWordBigEndian()); break;
    case OperandForm::kMaskImageName:
    case OperandForm::kSGroupImageName: visitor.NameNumber(operand, reader.ReadByte()); break;
    case OperandForm::kInlineText: visitor.InlineText(reader.ReadString()); break;
  }
}

// Decodes the instruction at the read position through its row of
// kOpcodeTable and leaves the position at the next instruction.
template <ScriptForm form, class Visitor>
void WalkInstruction(ScriptReader& reader, Visitor& visitor) {
  reader.BeginInstruction();
  const uint8_t opcode = reader.ReadByte();
  visitor.Opcode(opcode);
  const OpcodeRow& row = kOpcodeTable[opcode];
  for (uint8_t i = 0; i < row.count; ++i) {
    if constexpr (form == ScriptForm::kInput) {
      WalkInputOperand(row.forms[i], reader, visitor);
    } else {
      WalkOutputOperand(row.forms[i], reader, visitor);
    }
  }
}

}  // namespace tarnpak
