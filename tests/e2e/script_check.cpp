/*
 * Walks a converted script record from front to back in step with the decoded source instructions
 * and collects differences instead of stopping at the first. For each operand, CheckScriptRecord
 * has Checker read the bytes due at that place and compares them with what the source demands. The
 * read position only moves forward, so operands must be read in source order and at their exact
 * width, or later comparisons slip. The record's length is checked last, and only when nothing
 * else was found.
 */
#include "e2e/script_check.h"

#include <cstdio>
#include <unordered_map>

namespace tarnpak::e2e {
namespace {

constexpr size_t kMaxProblems = 12;  // per script; the first ones tell the story

class Checker {
 public:
  Checker(const std::string& name, std::span<const uint8_t> record, const ExpectedPool& pool,
          std::span<const PdbRecord> banks)
      : name_(name), record_(record), pool_(pool), banks_(banks) {}

  std::vector<std::string> problems;

  // Asked between instructions only: after an overrun the rest of the current instruction still
  // reads, gets zeros and may add problems.
  bool Ok() const { return problems.size() < kMaxProblems && !overrun_; }
  size_t Position() const { return pos_; }

  // Texts beyond the cap are dropped. snprintf cuts the prefix to 95 characters, so a long name
  // shortens it but cannot overrun the buffer.
  void Problem(uint32_t source_offset, const std::string& text) {
    if (problems.size() >= kMaxProblems) return;
    char where[96];
    std::snprintf(where, sizeof where, "%s, instruction at input 0x%04x: ", name_.c_str(), source_offset);
    problems.push_back(where + text);
  }

  // Builds a big-endian value: bytes 0x12, 0x34 give 0x1234. Running out of bytes returns 0,
  // leaves the position at the record's end and sets a mark that is not cleared again.
  uint32_t Read(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      if (pos_ >= record_.size()) {
        overrun_ = true;
        return 0;
      }
      value = value << 8 | record_[pos_++];
    }
    return value;
  }

  // Callers pass the Read as an argument, so its bytes are consumed even when the values differ
  // and the walk stays in step.
  void Expect(uint32_t at, const std::string& what, uint32_t got, uint32_t want) {
    if (got != want) {
      Problem(at, what + " is " + std::to_string(got) + ", expected " + std::to_string(want));
    }
  }

  // A StringRef must name a bank record and the offset of a NUL-terminated
  // string in it that equals the pooled form of the message.
  void ExpectString(uint32_t at, uint32_t ref, const std::string& text, bool bracketed) {
    const std::string key = ModelReplacePhrases(text);
    if (key.empty()) return;  // an empty message has no pooled string; its reference is free
    // The 24-bit reference packs the flag in bit 23, the bank in bits 16 to 22 and the offset
    // below: 0x810010 is bracketed, bank 1, offset 0x10.
    Expect(at, "bit 23 of the StringRef", ref >> 23, bracketed ? 1 : 0);
    const auto slot = pool_.slots.find(key);
    if (slot != pool_.slots.end()) Expect(at, "StringRef", ref & 0x7FFFFF, pool_.refs[slot->second]);
    const uint32_t bank = (ref >> 16) & 0x7F, offset = ref & 0xFFFF;
    if (bank >= banks_.size()) {
      Problem(at, "StringRef names bank " + std::to_string(bank) + " of " + std::to_string(banks_.size()));
      return;
    }
    const std::span<const uint8_t> bytes = banks_[bank].bytes;
    std::string found;
    size_t i = offset;
    while (i < bytes.size() && bytes[i] != 0) found += static_cast<char>(bytes[i++]);
    // An offset past the bank's end also lands here, since the loop above then reads nothing.
    if (i >= bytes.size()) {
      Problem(at, "StringRef points at no terminated string of bank " + std::to_string(bank));
    } else if (found != key) {
      Problem(at, "StringRef resolves to another string than the message");
    }
  }

 private:
  const std::string& name_;
  std::span<const uint8_t> record_;
  const ExpectedPool& pool_;
  std::span<const PdbRecord> banks_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

}  // namespace

std::vector<std::string> CheckScriptRecord(const std::string& name, const SourceScript& source,
                                           std::span<const uint8_t> record, const ExpectedPool& pool,
                                           std::span<const PdbRecord> banks) {
  Checker check(name, record, pool, banks);
  // Filled for the whole script before the walk, because a jump may name a later instruction.
  std::unordered_map<uint32_t, uint32_t> output_of;  // input offset -> output offset of that instruction
  for (const SourceInstruction& instruction : source.instructions)
    output_of[instruction.offset] = instruction.output_offset;

  for (const SourceInstruction& instruction : source.instructions) {
    if (!check.Ok()) break;
    const uint32_t at = instruction.offset;
    check.Expect(at, "output offset", static_cast<uint32_t>(check.Position()), instruction.output_offset);
    check.Expect(at, "opcode", check.Read(1), instruction.opcode);
    for (const SourceOperand& operand : instruction.operands) {
      switch (operand.form) {
        case OperandForm::kByte: check.Expect(at, "byte operand", check.Read(1), operand.value); break;
        case OperandForm::kWord: check.Expect(at, "word operand", check.Read(2), operand.value); break;
        case OperandForm::kExpression:
          for (size_t i = 0; i < operand.expression.size(); ++i) {
            const uint8_t token = operand.expression[i];
            check.Expect(at, "expression token", check.Read(1), token);
            // Tokens 21 to 23 carry a word, low byte first in the source but high byte first in
            // the record: source 21, 0x34, 0x12 must appear as 21, 0x12, 0x34.
            if (token >= 21 && token <= 23 && i + 2 < operand.expression.size()) {
              const uint32_t word = operand.expression[i + 1] | uint32_t{operand.expression[i + 2]} << 8;
              check.Expect(at, "expression word", check.Read(2), word);
              i += 2;
            }
          }
          break;
        case OperandForm::kJumpTarget: {
          const uint32_t got = check.Read(2);
          // The source operand is an input offset and the record needs an output offset: if the
          // instruction at input 40 moved to output 22, the word must be 22.
          const auto target = output_of.find(operand.value);
          if (target == output_of.end()) {
            check.Problem(at, "the source jumps to " + std::to_string(operand.value) + ", no instruction start");
          } else if (got != target->second) {
            check.Problem(at, "jump written as " + std::to_string(got) + ", the instruction it names is at output " +
                                  std::to_string(target->second));
          }
          break;
        }
        case OperandForm::kMessage:
          check.ExpectString(at, check.Read(3), MessageKey(operand.text), IsBracketed(operand.text));
          break;
        case OperandForm::kMessageList:
          // List strings are looked up whole, without the bracket rule, so bit 23 must be clear.
          for (const std::string& text : operand.list) check.ExpectString(at, check.Read(3), text, false);
          check.Expect(at, "end of the reference list", check.Read(1), 0xFF);
          break;
        case OperandForm::kScriptName:
          check.Expect(at, "script number of \"" + operand.text + "\"", check.Read(2),
                       static_cast<uint32_t>(ExpectScript(operand.text)));
          break;
        case OperandForm::kImageName:
          check.Expect(at, "picture number", check.Read(2), static_cast<uint32_t>(ExpectImage(operand.text)));
          break;
        case OperandForm::kMaskImageName:
          check.Expect(at, "mask picture number", check.Read(1), static_cast<uint32_t>(ExpectMaskImage(operand.text)));
          break;
        case OperandForm::kSGroupImageName:
          check.Expect(at, "S-group picture number", check.Read(1),
                       static_cast<uint32_t>(ExpectSGroupImage(operand.text)));
          break;
        case OperandForm::kInlineText:
          // Where char is signed, 0x83 without the cast would widen to 0xFFFFFF83 and never equal
          // the byte read.
          for (char c : operand.text) check.Expect(at, "inline text byte", check.Read(1), static_cast<uint8_t>(c));
          check.Expect(at, "inline text terminator", check.Read(1), 0);
          break;
      }
    }
  }
  if (check.problems.empty()) {
    // Record lengths are even: an output_length of 7 wants 8 bytes with the walk ending at 7. An
    // overrun whose zeros matched by chance is caught here too, as the position falls short.
    const size_t want = source.output_length + (source.output_length & 1);
    if (check.Position() != source.output_length || record.size() != want) {
      check.problems.push_back(name + ": the instructions end at " + std::to_string(check.Position()) +
                               " of a record of " + std::to_string(record.size()) + " bytes; expected " +
                               std::to_string(source.output_length) + " and " + std::to_string(want));
    }
  }
  return check.problems;
}

}  // namespace tarnpak::e2e
