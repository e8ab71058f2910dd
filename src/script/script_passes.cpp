#include "script/script_passes.h"

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/file_system.h"
#include "platform/sjis_text.h"
#include "script/script_codec.h"
#include "script/script_tables.h"

namespace tarnpak {
namespace {

constexpr uint8_t kBracketOpen = 0x02;
constexpr uint8_t kBracketClose = 0x05;

// Shift-JIS: "不正なアドレス:%04x->%04x\n".
// Laid out by hand: a hex escape runs on through hex digits, so adjacent literals keep the byte after one apart.
// clang-format off
#define TARNPAK_BAD_ADDRESS_FORMAT "\x95s\x90\xB3\x82\xC8\x83" "A\x83h\x83\x8C\x83X:%04x->%04x\n"
// clang-format on

// A Message string after the bracket rule: a string that begins with 0x02
// and ends with 0x05 before its terminator stands for the bytes between.
struct MessageText {
  std::string_view text;
  bool bracketed = false;
};

MessageText ApplyBracketRule(std::string_view message) {
  if (message.size() >= 2 && static_cast<uint8_t>(message.front()) == kBracketOpen &&
      static_cast<uint8_t>(message.back()) == kBracketClose) {
    return {message.substr(1, message.size() - 2), true};
  }
  return {message, false};
}

// Stores the low 16 bits of the output offset at the low 16 bits of the
// input offset.
void RecordOffset(uint16_t* address_map, uint32_t input_offset, uint32_t output_offset) {
  address_map[input_offset & 0xFFFF] = static_cast<uint16_t>(output_offset);
}

std::string BadJumpText(uint16_t target) {
  return FormatText("jump target 0x%04x is no instruction start of this script, nor of any script before it",
                    unsigned{target});
}

// The output offset for a jump to `target`, read at the reader's position.
// No recorded instruction start there ends the run: the relocation line on
// the console, then a FatalError naming the script and the offset.
uint16_t RelocateJump(const uint16_t* address_map, uint16_t target, const ScriptReader& site, Console& console) {
  const uint16_t output = address_map[target];
  if (output == kNoInstruction) {
    console.Printf(TARNPAK_BAD_ADDRESS_FORMAT, unsigned{target}, unsigned{kNoInstruction});
    site.Fail(site.Offset() - 2, BadJumpText(target));
  }
  return output;
}

// The bytes a pass walks; a length below 1 walks nothing.
ScriptReader OpenScript(const ScriptSource& script) {
  const uint32_t length = script.length < 1 ? 0 : static_cast<uint32_t>(script.length);
  ScriptReader reader(script.data, length, script.path);
  if (length > kMaxScriptLength) {
    reader.Fail(0, "the script is " + std::to_string(length) +
                       " bytes long; offsets inside a script are 16 bits, so it may have at most 65535");
  }
  return reader;
}

uint32_t OffsetIn(const ScriptSource& script, std::string_view text) {
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(text.data()) - script.data);
}

// CollectPass: every message string into the pool, in order of occurrence.
// The strings are interned kInternBatch at a time (see InternStrings), so a
// refusal is reported when its batch is interned: the strings before it in
// the script are pooled by then, as one at a time would have left them, and
// none after it.
struct CollectVisitor : InstructionVisitor {
  CollectVisitor(StringPool& pool_in, RecordedSlots& recorded_in, const ScriptSource& script_in,
                 const ScriptReader& reader_in)
      : pool(pool_in), recorded(recorded_in), script(script_in), reader(reader_in) {}

  void Message(uint8_t, std::string_view message) { Intern(ApplyBracketRule(message).text); }
  void ListString(std::string_view text) { Intern(text); }

  void Intern(std::string_view text) {
    texts[pending] = text;
    instructions[pending] = reader.InstructionStart();
    if (++pending == kInternBatch) InternPending();
  }

  void InternPending() {
    const InternBatchResult batch = InternStrings(pool, {texts, pending}, slots);
    for (uint32_t i = 0; i < batch.interned; ++i) Record(slots[i]);
    if (batch.interned < pending) Refuse(batch.interned, batch.failure);
    pending = 0;
  }

  [[noreturn]] void Refuse(uint32_t i, const InternResult& result) const {
    reader.FailInInstruction(instructions[i], OffsetIn(script, texts[i]), RefusalText(result));
  }

  static std::string RefusalText(const InternResult& result) {
    switch (result.status) {
      case InternStatus::kOk: break;
      case InternStatus::kTooLong:
        return "a message string of " + std::to_string(result.pooled_length) +
               " bytes after phrase replacement, longer than the 255 bytes a PoolSlot holds";
      case InternStatus::kPoolFull: return "a 65537th distinct message string; the StringPool holds 65536";
      case InternStatus::kTooManyBanks:
        return "this message string would need a 32nd string bank; the BankTable holds 31 banks";
    }
    return "a message string the StringPool refused";
  }

  void Record(uint32_t slot) {
    if (recorded.used < kRecordedMessages) {
      recorded.slots[recorded.used++] = slot;
    } else {
      overflowed = true;
    }
  }

  StringPool& pool;
  RecordedSlots& recorded;
  const ScriptSource& script;
  const ScriptReader& reader;
  bool overflowed = false;
  std::string_view texts[kInternBatch];
  uint32_t instructions[kInternBatch];  // where the instruction of each text starts
  uint32_t slots[kInternBatch];
  uint32_t pending = 0;
};

// MapPass: the output size of every operand, from its input bytes alone.
struct MapVisitor : InstructionVisitor {
  void Opcode(uint8_t) { output += 1; }
  void Byte(uint8_t) { output += OutputBytes(OperandForm::kByte); }
  void Word(uint16_t) { output += OutputBytes(OperandForm::kWord); }
  // An expression is copied token by token.
  void ExpressionToken(uint8_t) { output += 1; }
  void ExpressionWord(uint16_t) { output += 2; }
  void JumpTarget(uint16_t) { output += OutputBytes(OperandForm::kJumpTarget); }
  void Message(uint8_t, std::string_view) { output += OutputBytes(OperandForm::kMessage); }
  void ListString(std::string_view) { output += OutputBytes(OperandForm::kMessageList); }
  void ListEnd() { output += kListEndBytes; }
  void Name(OperandForm form, std::string_view) { output += OutputBytes(form); }
  void InlineText(std::string_view text) { output += static_cast<uint32_t>(text.size()) + 1; }

  uint32_t output = 0;
};

// RewritePass: the output form, operand by operand.
struct RewriteVisitor : InstructionVisitor {
  RewriteVisitor(ScriptTables& tables_in, const ScriptSource& script_in, const ScriptReader& reader_in,
                 ScriptWriter& writer_in, Console& console_in, bool one_walk_in = false)
      : tables(tables_in),
        script(script_in),
        reader(reader_in),
        writer(writer_in),
        console(console_in),
        one_walk(one_walk_in) {}

  void Opcode(uint8_t opcode) {
    if (one_walk) RecordOffset(tables.address_map.get(), reader.InstructionStart(), writer.Offset());
    writer.WriteByte(opcode);
  }
  void Byte(uint8_t value) { writer.WriteByte(value); }
  void Word(uint16_t value) { writer.WriteWord(value); }
  void ExpressionToken(uint8_t token) { writer.WriteByte(token); }
  void ExpressionWord(uint16_t value) { writer.WriteWord(value); }
  void JumpTarget(uint16_t target) {
    if (one_walk) {
      tables.jumps[jump_count++] = {target, static_cast<uint16_t>(reader.Offset() - 2),
                                    static_cast<uint16_t>(reader.InstructionStart()), writer.Offset(),
                                    static_cast<uint32_t>(tables.held.Pieces())};
      writer.WriteWord(0);  // filled in once the script is mapped
      return;
    }
    writer.WriteWord(RelocateJump(tables.address_map.get(), target, reader, console));
  }
  void Message(uint8_t, std::string_view message) {
    const MessageText inner = ApplyBracketRule(message);
    writer.WriteTriple(StringRefOf(inner.text) | (inner.bracketed ? kBracketedRefBit : 0));
  }
  void ListString(std::string_view text) { writer.WriteTriple(StringRefOf(text)); }
  void ListEnd() { writer.WriteByte(kListEndByte); }
  void Name(OperandForm form, std::string_view name) {
    // The name is NUL-terminated in the script itself.
    int number = 0;
    switch (form) {
      case OperandForm::kScriptName: number = LookupScript(name.data(), console); break;
      case OperandForm::kImageName: number = LookupImage(name.data(), console); break;
      case OperandForm::kMaskImageName: number = LookupMaskImage(name.data(), console); break;
      default: number = LookupSGroupImage(name.data(), console); break;
    }
    if (form == OperandForm::kScriptName || form == OperandForm::kImageName) {
      writer.WriteWord(static_cast<uint32_t>(number));
    } else {
      writer.WriteByte(static_cast<uint32_t>(number));
    }
    if (number == 0) ReportUnknownName(form, name);
  }

  // Beside the catalogue's own line on standard output, which names neither
  // the script nor the place: one on standard error that does.
  void ReportUnknownName(OperandForm form, std::string_view name) {
    const char* kind = form == OperandForm::kScriptName      ? "script"
                       : form == OperandForm::kImageName     ? "picture"
                       : form == OperandForm::kMaskImageName ? "masked picture"
                                                             : "S-group picture";
    std::string shown;
    AppendShownText(shown, name, TextMode::kRaw);
    console.Err("tarnpak: " + ToHostPath(script.path) +
                FormatText(": offset 0x%04x: unknown %s name \"%s\", written as 0\n", reader.InstructionStart(), kind,
                           shown.c_str()));
    ++unknown_names;
  }
  void InlineText(std::string_view text) { writer.WriteString(text); }

  // The rewrite phase meets the strings the collect phase pooled, so it only
  // looks them up: a string that is not there (the file changed between the
  // two phases) has no StringRef, and writing one would corrupt the script.
  uint32_t StringRefOf(std::string_view text) {
    // The collect phase met the same messages in the same order.
    const uint32_t recorded_slot =
        next_recorded == kNotRecorded ? kNotRecorded : tables.recorded.slots[next_recorded++];
    if (text.empty()) return tables.banks.empty_ref;
    if (recorded_slot != kNotRecorded) return tables.banks.refs[recorded_slot];
    const int32_t slot = FindPooledString(tables.pool, text);
    if (slot < 0 || static_cast<uint32_t>(slot) >= tables.banks.strings_laid_out) {
      reader.Fail(OffsetIn(script, text),
                  "a message string that the collect phase did not pool; the file changed between the phases");
    }
    return tables.banks.refs[static_cast<size_t>(slot)];
  }

  ScriptTables& tables;
  const ScriptSource& script;
  const ScriptReader& reader;
  ScriptWriter& writer;
  Console& console;
  // MapAndRewritePass: record each instruction start, and jump sites in
  // place of their targets.
  bool one_walk = false;
  uint32_t jump_count = 0;
  uint32_t next_recorded = kNotRecorded;  // index into tables.recorded.slots
  uint32_t unknown_names = 0;
};

// Where the rewrite takes the messages' slots from: what the collect phase
// recorded for this script, when it is the same script.
uint32_t FirstRecorded(const ScriptTables& tables, const ScriptSource& script) {
  const RecordedSlots& recorded = tables.recorded;
  if (script.order >= 0 && static_cast<uint32_t>(script.order) < recorded.scripts) {
    return recorded.begin[script.order];
  }
  return kNotRecorded;
}

// Records have even lengths. The pad byte carries no meaning; 0 keeps the
// database the same from run to run.
int32_t PaddedLength(uint8_t* output, uint32_t written) {
  if (written & 1) output[written] = 0;
  return static_cast<int32_t>((written + 1) & ~1u);
}

}  // namespace

void CollectPass(ScriptTables& tables, const ScriptSource& script) {
  ScriptReader reader = OpenScript(script);
  RecordedSlots& recorded = tables.recorded;
  const uint32_t begin = recorded.used;
  CollectVisitor visitor(tables.pool, recorded, script, reader);
  try {
    while (!reader.AtEnd()) WalkInstruction<ScriptForm::kInput>(reader, visitor);
  } catch (const FatalError&) {
    // The strings before the fault come first: one of them may be refused.
    visitor.InternPending();
    throw;
  }
  visitor.InternPending();
  if (recorded.scripts < kScriptListEntries) {
    recorded.begin[recorded.scripts++] = visitor.overflowed ? kNotRecorded : begin;
  }
  if (visitor.overflowed) recorded.used = kRecordedMessages;  // what follows is not recorded either
}

void MapPass(ScriptTables& tables, const ScriptSource& script) {
  ScriptReader reader = OpenScript(script);
  MapVisitor visitor;
  while (!reader.AtEnd()) {
    RecordOffset(tables.address_map.get(), reader.Offset(), visitor.output);
    WalkInstruction<ScriptForm::kInput>(reader, visitor);
    if (visitor.output > kMaxOutputLength) {
      reader.Fail(reader.InstructionStart(),
                  FormatText("the rewritten script outgrows %u bytes, the most a script may take", kMaxOutputLength));
    }
  }
}

int32_t RewritePass(ScriptTables& tables, const ScriptSource& script, uint8_t* output, Console& console) {
  ScriptReader reader = OpenScript(script);
  ScriptWriter writer(output, kMaxOutputLength, reader);
  RewriteVisitor visitor(tables, script, reader, writer, console);
  visitor.next_recorded = FirstRecorded(tables, script);
  while (!reader.AtEnd()) WalkInstruction<ScriptForm::kInput>(reader, visitor);
  tables.unknown_names += visitor.unknown_names;
  return PaddedLength(output, writer.Offset());
}

int32_t MapAndRewritePass(ScriptTables& tables, const ScriptSource& script, uint8_t* output, Console& console,
                          std::string_view between) {
  ScriptReader reader = OpenScript(script);
  ScriptWriter writer(output, kMaxOutputLength, reader);
  HeldConsole& held = tables.held;
  held.Clear();
  RewriteVisitor visitor(tables, script, reader, writer, held, true);
  visitor.next_recorded = FirstRecorded(tables, script);
  try {
    while (!reader.AtEnd()) WalkInstruction<ScriptForm::kInput>(reader, visitor);
  } catch (const FatalError&) {
    // The MapPass writes again the entries the walk wrote so far, and refuses
    // the script where it always would; or the RewritePass does.
    MapPass(tables, script);
    console.Out(between);
    return RewritePass(tables, script, output, console);
  }
  console.Out(between);
  const uint16_t* address_map = tables.address_map.get();
  for (uint32_t j = 0; j < visitor.jump_count; ++j) {
    const JumpSite& site = tables.jumps[j];
    const uint16_t relocated = address_map[site.target];
    if (relocated == kNoInstruction) {
      held.Replay(console, site.printed);
      console.Printf(TARNPAK_BAD_ADDRESS_FORMAT, unsigned{site.target}, unsigned{kNoInstruction});
      reader.FailInInstruction(site.instruction, site.word, BadJumpText(site.target));
    }
    output[site.output] = static_cast<uint8_t>(relocated >> 8);
    output[site.output + 1] = static_cast<uint8_t>(relocated);
  }
  held.Replay(console, held.Pieces());
  tables.unknown_names += visitor.unknown_names;
  return PaddedLength(output, writer.Offset());
}

void AppendScript(ScriptTables& tables, const uint8_t* output, int32_t length, std::string_view path) {
  RecordList& list = tables.scripts;
  const uint32_t fill = list.UsedLength();
  const uint32_t size = length < 0 ? 0 : static_cast<uint32_t>(length);
  if (list.Full()) {
    throw FatalError(ToHostPath(path) + ": one script too many; the script record list holds " +
                     std::to_string(list.capacity - 1) + " scripts");
  }
  if (size > kScriptBlobSize - fill) {
    throw FatalError(ToHostPath(path) + FormatText(": ScriptBlob offset 0x%06x: the rewritten script of %u bytes does "
                                                   "not fit the %u bytes left of the ScriptBlob",
                                                   fill, size, kScriptBlobSize - fill));
  }
  std::memcpy(tables.script_blob.get() + fill, output, size);
  ++list.count;
  list.entries[list.count].localChunkID = fill + size;
}

}  // namespace tarnpak
