/*
 * Decodes a script's input bytes into instructions and works out where each one must land in the
 * rewritten form. WalkSourceScript takes an opcode, reads the operands its table row lists through
 * Reader, then adds OutputSize to a running output offset. An instruction that runs past the end
 * is dropped and ends the walk with a problem text. The text helpers at the end give the form in
 * which a message is pooled: MessageKey strips the brackets first, then ModelReplacePhrases
 * shortens the result.
 */
#include "e2e/script_model.h"

#include "script/phrase_dictionary.h"

namespace tarnpak::e2e {
namespace {

// Failure is sticky: reads past the end return 0 and set failed_, so callers can read a whole
// instruction and test once. The bytes are held by reference and must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Failed() const { return failed_; }
  size_t Position() const { return pos_; }
  uint8_t Byte() {
    if (pos_ >= bytes_.size()) return failed_ = true, 0;
    return bytes_[pos_++];
  }
  uint16_t Word() {
    // The low byte is read in its own statement because the operands of | have no fixed evaluation
    // order.
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  std::string String() {
    std::string text;
    for (uint8_t b = Byte(); b != 0 && !failed_; b = Byte()) text += static_cast<char>(b);
    return text;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

SourceOperand ReadOperand(Reader& in, OperandForm form) {
  SourceOperand operand;
  operand.form = form;
  switch (form) {
    case OperandForm::kByte: operand.value = in.Byte(); break;
    case OperandForm::kWord:
    case OperandForm::kJumpTarget: operand.value = in.Word(); break;
    case OperandForm::kExpression:
      for (;;) {
        const uint8_t token = in.Byte();
        operand.expression.push_back(token);
        if (in.Failed() || token == 0) break;
        // The two bytes after such a token are data, so a 0 among them does not end the
        // expression.
        if (token >= 21 && token <= 23) {
          operand.expression.push_back(in.Byte());
          operand.expression.push_back(in.Byte());
        }
      }
      break;
    case OperandForm::kMessage:
      operand.value = in.Byte();
      operand.text = in.String();
      break;
    case OperandForm::kMessageList:
      // The first string is always there; after each terminator a 0 ends
      // the list and any other byte starts the next string.
      operand.list.push_back(in.String());
      // Bytes 'A', 0, 'B', 'C', 0, 0 give "A" and "BC". Only the first string can be empty, since
      // a 0 in a later string's first place ends the list.
      for (;;) {
        const uint8_t next = in.Byte();
        if (in.Failed() || next == 0) break;
        std::string text(1, static_cast<char>(next));
        text += in.String();
        operand.list.push_back(std::move(text));
      }
      break;
    case OperandForm::kScriptName:
    case OperandForm::kImageName:
    case OperandForm::kMaskImageName:
    case OperandForm::kSGroupImageName:
    case OperandForm::kInlineText: operand.text = in.String(); break;
  }
  return operand;
}

}  // namespace

// Starts at 1 for the opcode. Strings in messages shrink to three-byte references, so a list of
// two strings takes 1 + 2 * 3 + 1 = 8 bytes whatever their length.
uint32_t OutputSize(const SourceInstruction& instruction) {
  uint32_t size = 1;
  for (const SourceOperand& operand : instruction.operands) {
    switch (operand.form) {
      case OperandForm::kByte:
      case OperandForm::kMaskImageName:
      case OperandForm::kSGroupImageName: size += 1; break;
      case OperandForm::kWord:
      case OperandForm::kJumpTarget:
      case OperandForm::kScriptName:
      case OperandForm::kImageName: size += 2; break;
      case OperandForm::kExpression: size += static_cast<uint32_t>(operand.expression.size()); break;
      case OperandForm::kMessage: size += 3; break;
      case OperandForm::kMessageList: size += 3 * static_cast<uint32_t>(operand.list.size()) + 1; break;
      case OperandForm::kInlineText: size += static_cast<uint32_t>(operand.text.size()) + 1; break;
    }
  }
  return size;
}

SourceScript WalkSourceScript(const std::vector<uint8_t>& bytes) {
  SourceScript script;
  script.length = static_cast<uint32_t>(bytes.size());
  Reader in(bytes);
  uint32_t output = 0;
  while (in.Position() < bytes.size()) {
    SourceInstruction instruction;
    instruction.offset = static_cast<uint32_t>(in.Position());
    instruction.output_offset = output;
    instruction.opcode = in.Byte();
    const OpcodeRow& row = kOpcodeTable[instruction.opcode];
    for (int i = 0; i < row.count; ++i)
      instruction.operands.push_back(ReadOperand(in, row.forms[static_cast<size_t>(i)]));
    // The loop condition guarantees the opcode byte, so a failure comes from the operands. Leaving
    // before the offset is advanced keeps output_length to whole instructions.
    if (in.Failed()) {
      script.problem = "instruction at offset " + std::to_string(instruction.offset) + " (opcode " +
                       std::to_string(instruction.opcode) + ") runs past the end of the script";
      break;
    }
    output += OutputSize(instruction);
    script.instructions.push_back(std::move(instruction));
  }
  script.output_length = output;
  return script;
}

bool IsBracketed(const std::string& text) {
  // The size test comes first because front() and back() need a non-empty string. 0x02, 0x05 alone
  // is bracketed with an empty key.
  return text.size() >= 2 && text.front() == '\x02' && text.back() == '\x05';
}

std::string MessageKey(const std::string& text) { return IsBracketed(text) ? text.substr(1, text.size() - 2) : text; }

std::string ModelReplacePhrases(std::string text) {
  // One pass in dictionary order, each entry searching the text as already shortened, so the order
  // affects the result and a second occurrence stays.
  for (int k = 0; k < kPhraseCount; ++k) {
    const std::string_view phrase = kPhraseDictionary[static_cast<size_t>(k)];
    const size_t at = text.find(phrase);
    if (at != std::string::npos) text.replace(at, phrase.size(), 1, static_cast<char>(kFirstPhraseCode + k));
  }
  return text;
}

}  // namespace tarnpak::e2e
