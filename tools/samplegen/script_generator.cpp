#include "samplegen/script_generator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "catalogue/catalogue.h"
#include "samplegen/message_text.h"
#include "samplegen/random.h"
#include "script/opcode_table.h"

namespace tarnpak::samplegen {
namespace {

constexpr size_t kScriptLimit = 65535;  // bytes: offsets inside a script are 16 bits

// Catalogued names as a script would spell them: mostly as stored, some in
// another letter case (lookups fold ASCII case), a few that no catalogue has.
struct NameSource {
  std::vector<std::string_view> known;
  std::vector<std::string_view> unknown;
};

std::string Respell(Random& random, std::string_view name) {
  std::string spelled(name);
  const bool all_lower = random.Percent(50);
  for (char& c : spelled) {
    if (c >= 'A' && c <= 'Z' && (all_lower || random.Percent(50))) c = static_cast<char>(c - 'A' + 'a');
  }
  return spelled;
}

std::string PickName(Random& random, const NameSource& source) {
  if (random.Percent(1.2)) return std::string(random.Pick(source.unknown));
  const std::string_view name = random.Pick(source.known);
  return random.Percent(10) ? Respell(random, name) : std::string(name);
}

NameSource Names(std::span<const CatalogueEntry> range, std::vector<std::string_view> unknown) {
  NameSource source{{}, std::move(unknown)};
  for (const CatalogueEntry& entry : range) source.known.push_back(entry.name);
  return source;
}

// Where a script's messages come from. Lines shared by all scripts are drawn
// with a skewed popularity, as stock phrases are in a real script; each
// script also has lines of its own.
struct LineSource {
  std::vector<std::string> common;
  std::vector<std::vector<std::string>> own;  // per script, in catalogue order
};

// `count` distinct lines.
std::vector<std::string> DistinctLines(Random& random, size_t count, int clauses, size_t limit,
                                       std::unordered_set<std::string>& seen) {
  std::vector<std::string> lines;
  lines.reserve(count);
  while (lines.size() < count) {
    std::string line = MakeMessageLine(random, clauses, limit);
    if (seen.insert(line).second) lines.push_back(std::move(line));
  }
  return lines;
}

LineSource MakeLines(Random& random, bool stress, int stress_quarters) {
  LineSource lines;
  std::unordered_set<std::string> seen;
  const size_t common = stress ? 400 : 850;
  lines.common = DistinctLines(random, common, 3, stress ? 80 : kMaxMessageText, seen);
  const size_t total_own = stress ? 29600 / 4 * static_cast<size_t>(stress_quarters) : 700;
  for (int s = 0; s < kScriptCount; ++s) {
    const size_t from = total_own * static_cast<size_t>(s) / kScriptCount;
    const size_t to = total_own * static_cast<size_t>(s + 1) / kScriptCount;
    lines.own.push_back(DistinctLines(random, to - from, stress ? 1 : 3, stress ? 30 : kMaxMessageText, seen));
  }
  return lines;
}

struct Instruction {
  std::string head;        // opcode and every operand before the jump target
  bool has_jump = false;   // a JumpTarget closes the instruction
  size_t target = 0;       // index of the instruction jumped to
  size_t output_size = 0;  // bytes of the rewritten instruction
};

class ScriptBuilder {
 public:
  ScriptBuilder(Random& random, const LineSource& lines, int script_index, bool stress)
      : random_(random), lines_(lines), own_(lines.own[static_cast<size_t>(script_index)]), stress_(stress) {}

  size_t InputSize() const { return input_size_; }
  size_t OutputSize() const { return output_size_; }
  size_t Count() const { return instructions_.size(); }

  void Add(int opcode);
  // One message for each own line, in order, so that the stress tree pools
  // every one of them.
  void AddNextOwnMessage();
  std::string Finish();

 private:
  void AppendWord(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
  }
  uint16_t RandomWord();
  size_t AppendExpression(std::string& out);
  void AppendMessage(std::string& out, const std::string& line);
  const std::string& PickLine();
  void Push(Instruction instruction) {
    input_size_ += instruction.head.size() + (instruction.has_jump ? 2 : 0);
    output_size_ += instruction.output_size;
    instructions_.push_back(std::move(instruction));
  }

  Random& random_;
  const LineSource& lines_;
  const std::vector<std::string>& own_;
  bool stress_;
  size_t next_own_ = 0;
  std::vector<Instruction> instructions_;
  size_t input_size_ = 0;
  size_t output_size_ = 0;
};

uint16_t ScriptBuilder::RandomWord() {
  static constexpr uint16_t kEdges[] = {0x0000, 0x0001, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0xFF00, 0xFFFF};
  if (random_.Percent(10)) return random_.Pick(kEdges);
  if (random_.Percent(60)) return static_cast<uint16_t>(random_.Below(200));
  return static_cast<uint16_t>(random_.Below(65536));
}

// Tokens of a condition or assignment; tokens 21 to 23 carry a word.
size_t ScriptBuilder::AppendExpression(std::string& out) {
  const size_t start = out.size();
  const int tokens = random_.Percent(10) ? 0 : random_.Between(1, 9);
  for (int i = 0; i < tokens; ++i) {
    if (random_.Percent(45)) {
      out += static_cast<char>(random_.Between(21, 23));
      AppendWord(out, RandomWord());
    } else {
      int token;
      do token = random_.Between(1, 255);
      while (token >= 21 && token <= 23);
      out += static_cast<char>(token);
    }
  }
  out += '\0';
  return out.size() - start;
}

const std::string& ScriptBuilder::PickLine() {
  if (!own_.empty() && random_.Percent(stress_ ? 50 : 30)) return random_.Pick(own_);
  // Popularity falls off with the index: a few stock lines recur everywhere.
  const double u = random_.Unit();
  const size_t index = static_cast<size_t>(std::pow(u, 2.5) * static_cast<double>(lines_.common.size()));
  return lines_.common[std::min(index, lines_.common.size() - 1)];
}

void ScriptBuilder::AppendMessage(std::string& out, const std::string& line) {
  static constexpr uint8_t kLeading[] = {0x00, 0x01, 0x03, 0x10, 0x7F, 0xFF};
  out += static_cast<char>(random_.Pick(kLeading));
  if (random_.Percent(10)) {
    out += '\x02' + line + '\x05';  // bracketed: pooled without the two bytes
  } else if (random_.Percent(0.5)) {
    // Bracket bytes that do not bracket: pooled as they stand.
    const uint32_t variant = random_.Below(3);
    out += variant == 0 ? '\x02' + line : variant == 1 ? line + '\x05' : std::string("\x02");
  } else {
    out += line;
  }
  out += '\0';
}

void ScriptBuilder::AddNextOwnMessage() {
  Instruction instruction;
  instruction.head += static_cast<char>(21);
  AppendMessage(instruction.head, own_[next_own_++]);
  instruction.output_size = 1 + OutputBytes(OperandForm::kMessage);
  Push(std::move(instruction));
}

void ScriptBuilder::Add(int opcode) {
  static const NameSource kScripts = Names(ScriptCatalogue(), {"DAY21", "A_D99", "NOSCRIPT", "", "PROLOGUE_EPILOGUE"});
  static const NameSource kImages = Names(ImageCatalogue(), {"BG999", "FG000", "CG", "TITLE02"});
  static const NameSource kMasks = Names(MaskImageRange(), {"C_EM", "C", "SG001", "CGXX99"});
  static const NameSource kSGroup = Names(SGroupImageRange(), {"A", "BG001", "SG005"});

  const OpcodeRow& row = kOpcodeTable[static_cast<size_t>(opcode)];
  Instruction instruction;
  std::string& out = instruction.head;
  out += static_cast<char>(opcode);
  size_t size = 1;
  for (int i = 0; i < row.count; ++i) {
    const OperandForm form = row.forms[static_cast<size_t>(i)];
    size += OutputBytes(form);
    switch (form) {
      case OperandForm::kByte: out += static_cast<char>(random_.Below(256)); break;
      case OperandForm::kWord: AppendWord(out, RandomWord()); break;
      case OperandForm::kExpression: size += AppendExpression(out); break;
      case OperandForm::kJumpTarget: instruction.has_jump = true; break;
      case OperandForm::kMessage: AppendMessage(out, PickLine()); break;
      case OperandForm::kMessageList: {
        const int choices = random_.Between(2, 4);
        for (int c = 0; c < choices; ++c) {
          // Now and then a choice that looks bracketed; lists pool it whole.
          out += random_.Percent(3) ? '\x02' + MakeChoice(random_) + '\x05' : MakeChoice(random_);
          out += '\0';
        }
        out += '\0';
        // The column counts one string; the others and the end byte follow.
        size += OutputBytes(form) * static_cast<size_t>(choices - 1) + kListEndBytes;
        break;
      }
      case OperandForm::kScriptName: out += PickName(random_, kScripts) + '\0'; break;
      case OperandForm::kImageName: out += PickName(random_, kImages) + '\0'; break;
      case OperandForm::kMaskImageName: out += PickName(random_, kMasks) + '\0'; break;
      case OperandForm::kSGroupImageName: out += PickName(random_, kSGroup) + '\0'; break;
      case OperandForm::kInlineText: {
        const std::string text = random_.Percent(3) ? std::string() : MakeInlineText(random_);
        out += text + '\0';
        size += text.size() + 1;
        break;
      }
    }
  }
  instruction.output_size = size;
  Push(std::move(instruction));
}

// Jumps go back and forward to instruction starts near them, now and then
// to the first instruction or anywhere in the script.
std::string ScriptBuilder::Finish() {
  const size_t n = instructions_.size();
  for (size_t i = 0; i < n; ++i) {
    Instruction& instruction = instructions_[i];
    if (!instruction.has_jump) continue;
    const uint32_t kind = random_.Below(100);
    if (kind < 5) {
      instruction.target = 0;
    } else if (kind < 12) {
      instruction.target = random_.Below(static_cast<uint32_t>(n));
    } else if (kind < 56 || i + 1 == n) {
      const size_t back = std::min<size_t>(i, 60);
      instruction.target = i - random_.Below(static_cast<uint32_t>(back + 1));
    } else {
      const size_t ahead = std::min<size_t>(n - 1 - i, 60);
      instruction.target = i + 1 + random_.Below(static_cast<uint32_t>(ahead));
    }
  }
  std::vector<size_t> offsets(n);
  size_t offset = 0;
  for (size_t i = 0; i < n; ++i) {
    offsets[i] = offset;
    offset += instructions_[i].head.size() + (instructions_[i].has_jump ? 2 : 0);
  }
  std::string script;
  script.reserve(offset);
  for (const Instruction& instruction : instructions_) {
    script += instruction.head;
    if (instruction.has_jump) AppendWord(script, static_cast<uint16_t>(offsets[instruction.target]));
  }
  const size_t output = (output_size_ + 1) & ~size_t{1};
  if (script.size() > kScriptLimit || output > kScriptLimit + 1) {
    throw std::logic_error("generated script out of bounds");
  }
  return script;
}

// Opcode weights of the main loop: mostly messages, then the instructions
// that surround them in a visual novel (pictures, flags, jumps, effects).
int PickOpcode(Random& random) {
  static const std::vector<int> kNoOperand = [] {
    std::vector<int> opcodes;
    for (int op = 0; op < 256; ++op) {
      if (kOpcodeTable[static_cast<size_t>(op)].count == 0) opcodes.push_back(op);
    }
    return opcodes;
  }();
  static constexpr int kWordWord[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 31};
  static constexpr int kWordExpression[] = {3, 7, 11, 15};
  static constexpr int kJumps[] = {16, 17, 17, 27, 28};
  static constexpr int kWordOnly[] = {18, 19, 20};
  static constexpr int kScriptNames[] = {24, 25, 60};
  static constexpr int kBytes[] = {32, 58, 107, 43, 44, 50};
  const uint32_t roll = random.Below(1000);
  if (roll < 450) return 21;
  if (roll < 480) return 23;
  if (roll < 560) return random.Pick(kJumps);
  if (roll < 610) return random.Pick(kWordExpression);
  if (roll < 690) return random.Pick(kWordWord);
  if (roll < 730) return random.Pick(kWordOnly);
  if (roll < 750) return random.Pick(kScriptNames);
  if (roll < 800) return 40;
  if (roll < 820) return 42;
  if (roll < 835) return 61;
  if (roll < 855) return 47;
  if (roll < 905) return random.Pick(kBytes);
  return random.Pick(kNoOperand);
}

// Bytes of input a script of this name aims at: story chapters are long,
// battle, gallery and map scripts short.
size_t TargetSize(Random& random, std::string_view name) {
  const bool story = name.starts_with("DAY") || name.find("_D") != std::string_view::npos || name.starts_with("EL") ||
                     name == "PROLOGUE";
  const double base = story ? 13500.0 : 4200.0;
  return static_cast<size_t>(base * (0.45 + 1.1 * random.Unit()));
}

}  // namespace

std::vector<std::string> GenerateScripts(const ScriptTreeOptions& options) {
  Random random(options.seed);
  const LineSource lines = MakeLines(random, options.stress, options.stress_quarters);
  std::vector<std::string> scripts;
  int index = 0;
  for (const CatalogueEntry& entry : ScriptCatalogue()) {
    Random local = random.Fork(static_cast<uint64_t>(index));
    ScriptBuilder builder(local, lines, index, options.stress);
    // Between them the scripts carry every opcode value at least once.
    for (int opcode = index; opcode < 256; opcode += kScriptCount) builder.Add(opcode);
    if (options.stress) {
      const size_t own = lines.own[static_cast<size_t>(index)].size();
      for (size_t i = 0; i < own; ++i) {
        builder.AddNextOwnMessage();
        builder.Add(PickOpcode(local));
      }
    } else {
      const size_t target = options.target_bytes > 0 ? options.target_bytes : TargetSize(local, entry.name);
      while (builder.InputSize() < target) builder.Add(PickOpcode(local));
    }
    scripts.push_back(builder.Finish());
    ++index;
  }
  return scripts;
}

}  // namespace tarnpak::samplegen
