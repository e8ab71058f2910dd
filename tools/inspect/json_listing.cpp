/*
 * Builds the JSON documents for a database's header and records, its strings, its scripts and the
 * result of a pair check. InfoJson, StringsJson, ScriptsJson and CheckJson each assemble one
 * document, and JsonText turns it into text. A script passes through ScriptJson and OperandJson,
 * with message operands going on to RefJson. Header names and script texts are converted by
 * SjisToUtf8, since JSON strings must be UTF-8, and script texts also keep their stored bytes as
 * hex. The objects are ordered, so keys appear in the order they are added here.
 */
#include "inspect/json_listing.h"

#include "inspect/info_listing.h"
#include "inspect/output_script.h"
#include "inspect/picture.h"
#include "inspect/picture_sizes.h"
#include "inspect/record_choice.h"
#include "inspect/script_listing.h"
#include "inspect/snx_database.h"
#include "inspect/structure_check.h"
#include "platform/sjis_text.h"

namespace tarnpak::inspect {
namespace {

using json = nlohmann::ordered_json;

constexpr uint32_t kReplacement = 0xFFFD;

// The gap between the two ranges takes in the half-width katakana, which are single bytes.
// Accepting one as a lead would swallow the character after it.
bool IsLead(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
bool IsTrail(uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// Needs a lead and a trail that IsLead and IsTrail accept, or the table index may fall outside.
// Both formulas close a gap in the byte values: lead 0x9F is row 30 and 0xE0 row 31, trail 0x7E is
// column 62 and 0x80 column 63. The pair 0x82 0xA0 is row 1, column 95. A zero entry means no
// character and becomes U+FFFD.
uint32_t PairCodePoint(uint8_t lead, uint8_t trail) {
  const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  const int column = trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
  const uint16_t code_point = kSjisPairTable[row * kSjisTrailCount + column];
  return code_point != 0 ? code_point : kReplacement;
}

// Bytes below 0x80 stand for themselves, and 0xB1 becomes 0xFF61 + 0x10 = 0xFF71. A stray lead
// byte ends up as U+FFFD.
uint32_t SingleCodePoint(uint8_t byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xA1 && byte <= 0xDF) return 0xFF61u + (byte - 0xA1u);  // half-width katakana
  return kReplacement;
}

// Text in both forms: as UTF-8 and as the stored bytes.
void PutText(json& object, std::string_view shown, std::string_view stored) {
  object["text"] = SjisToUtf8(shown);
  object["stored"] = HexBytes(stored);
}

// A view, not a copy, so it is good only while the record's bytes live.
std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

json HeaderJson(const DatabaseHeader& h) {
  // The library reads a braced list of pairs that each begin with a string as an object, not as an
  // array of arrays.
  return {
      {"name", SjisToUtf8(h.name)},         {"name_terminated", h.name_terminated},
      {"attributes", h.attributes},         {"version", h.version},
      {"creationDate", h.creationDate},     {"modificationDate", h.modificationDate},
      {"lastBackupDate", h.lastBackupDate}, {"modificationNumber", h.modificationNumber},
      {"appInfoID", h.appInfoID},           {"sortInfoID", h.sortInfoID},
      {"type", SjisToUtf8(h.type)},         {"creator", SjisToUtf8(h.creator)},
      {"uniqueIDSeed", h.uniqueIDSeed},     {"nextRecordListID", h.nextRecordListID},
      {"numRecords", h.numRecords},
  };
}

json NameOrNull(std::string_view name) { return name.empty() ? json(nullptr) : json(std::string(name)); }

// The keys depend on how far the picture got: an unplaced record stops after "masked", one that
// does not decode adds only "decode_problem", and an unknown size has "size_problem" in place of
// width and height.
void PutPicture(json& entry, const DatabaseRecord& record, uint32_t index, PictureSizer& sizer,
                std::vector<uint8_t>& packed) {
  const PictureFacts facts = ExaminePicture(record, index, sizer, packed);
  entry["kind"] = "picture";
  entry["name"] = NameOrNull(ImageName(index));
  entry["masked"] = facts.masked;
  if (!facts.placed) return;
  if (facts.problem != nullptr) {
    entry["decode_problem"] = facts.problem;
    return;
  }
  entry["packed"] = facts.packed;
  entry["size_from"] = SizeSourceText(facts.shape.source);
  if (facts.shape.source == SizeSource::kUnknown) {
    entry["size_problem"] = facts.shape.problem;
  } else {
    entry["width"] = facts.shape.width;
    entry["height"] = facts.shape.height;
  }
}

json RecordJson(const Database& database, uint32_t index, PictureSizer& sizer, std::vector<uint8_t>& packed) {
  const DatabaseRecord& record = database.records[index];
  // Both arms of the length are wrapped in json because the conditional needs one common type.
  json entry = {
      {"index", index},
      {"offset", record.entry.localChunkID},
      {"length", record.placed ? json(record.data.size()) : json(nullptr)},
      {"uniqueID", record.entry.uniqueID},
      {"attributes", record.entry.attributes},
  };
  switch (KindOf(database)) {
    case DatabaseKind::kScripts: {
      const uint32_t scripts = ScriptRecordCount(database);
      if (index < scripts) {
        entry["kind"] = "script";
        entry["name"] = NameOrNull(ScriptName(index));
      } else {
        entry["kind"] = "bank";
        // Banks are numbered from the first record after the scripts: with 40 scripts, record 42
        // is bank 2.
        entry["bank"] = index - scripts;
      }
      break;
    }
    case DatabaseKind::kPictures: PutPicture(entry, record, index, sizer, packed); break;
    case DatabaseKind::kOther: entry["kind"] = "record"; break;
  }
  return entry;
}

json RefJson(const SnxDatabase& snx, uint32_t ref) {
  const ResolvedRef resolved = ResolveStringRef(snx, ref);
  json object = {
      {"ref", ref},
      {"bracketed", (ref & kBracketFlag) != 0},
      {"bank", RefBank(ref)},
      {"offset", RefOffset(ref)},
      {"status", RefStatusText(resolved.status)},
  };
  // Only a sound reference has text to give; for the others the status stands alone. The shown
  // form has its phrases expanded, while the stored form keeps the bytes as they are in the bank.
  if (resolved.status == RefStatus::kSound) {
    std::string expanded;
    ExpandPhrases(expanded, resolved.text);
    PutText(object, expanded, resolved.text);
  }
  return object;
}

const char* FormName(OperandForm form) {
  switch (form) {
    case OperandForm::kByte: return "byte";
    case OperandForm::kWord: return "word";
    case OperandForm::kExpression: return "expression";
    case OperandForm::kJumpTarget: return "jump";
    case OperandForm::kMessage: return "message";
    case OperandForm::kMessageList: return "message_list";
    case OperandForm::kScriptName: return "script";
    case OperandForm::kImageName: return "image";
    case OperandForm::kMaskImageName: return "mask_image";
    case OperandForm::kSGroupImageName: return "s_image";
    case OperandForm::kInlineText: return "text";
  }
  return "?";
}

// Expects a complete Expression, because a token from 21 to 23 reads the two bytes after it
// without a check of its own. An empty span gives an empty list: the loop adds to i and does not
// subtract from an unsigned size of zero.
json ExpressionJson(std::span<const uint8_t> tokens) {
  json list = json::array();
  // The final token 0 ends every Expression and is left out, as in the listing.
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    // The doubled braces make this an object with one key; single braces would make a two-element
    // array.
    json token = {{"token", tokens[i]}};
    if (tokens[i] >= 21 && tokens[i] <= 23) {
      // The word is stored high byte first: token 21 followed by 0x01 0x2C gives 300. Both bytes
      // are then skipped, or they would be listed as tokens.
      token["word"] = unsigned{tokens[i + 1]} << 8 | tokens[i + 2];
      i += 2;
    }
    list.push_back(token);
  }
  return list;
}

json OperandJson(const SnxDatabase& snx, const OutputOperand& operand, const std::vector<bool>& starts) {
  json object = {{"form", FormName(operand.form)}, {"offset", operand.offset}};
  switch (operand.form) {
    case OperandForm::kByte:
    case OperandForm::kWord: object["value"] = operand.value; break;
    case OperandForm::kExpression: object["tokens"] = ExpressionJson(operand.bytes); break;
    case OperandForm::kJumpTarget:
      object["target"] = operand.value;
      // A jump is valid only if it lands on the first byte of an instruction. The range test comes
      // first, since starts has no element for a target past its end.
      object["valid"] = operand.value < starts.size() && starts[operand.value];
      break;
    case OperandForm::kMessage: object["message"] = RefJson(snx, operand.value); break;
    case OperandForm::kMessageList: {
      json refs = json::array();
      for (size_t i = 0; i < ListSize(operand); ++i) refs.push_back(RefJson(snx, ListRef(operand, i)));
      object["messages"] = refs;
      break;
    }
    case OperandForm::kScriptName:
    case OperandForm::kImageName:
    case OperandForm::kMaskImageName:
    case OperandForm::kSGroupImageName:
      object["number"] = operand.value;
      object["name"] = NameOrNull(CatalogueNameOf(operand.form, operand.value));
      break;
    case OperandForm::kInlineText: PutText(object, AsText(operand.bytes), AsText(operand.bytes)); break;
  }
  return object;
}

json ScriptJson(const SnxDatabase& snx, uint32_t index) {
  const DatabaseRecord& record = snx.database->records[index];
  // The record index counts from 0 and the script number from 1, so record 0 is script 1.
  json script = {
      {"record", index},
      {"number", index + 1},
      {"name", NameOrNull(ScriptName(index))},
      {"length", record.placed ? json(record.data.size()) : json(nullptr)},
  };
  json instructions = json::array();
  // The starts of the whole record are needed before the first operand is written, since a jump
  // may point forward.
  const std::vector<bool> starts = InstructionStarts(record.data);
  OutputScriptReader reader(record.data);
  OutputInstruction instruction;
  while (reader.Next(instruction)) {
    json operands = json::array();
    for (uint8_t i = 0; i < instruction.count; ++i)
      operands.push_back(OperandJson(snx, instruction.operands[i], starts));
    json item = {{"offset", instruction.offset}, {"opcode", instruction.opcode}, {"operands", operands}};
    // This has to be asked inside the loop, while the reader still stands at the instruction just
    // read.
    if (reader.MaybePad()) item["maybe_pad"] = true;
    instructions.push_back(item);
  }
  script["instructions"] = instructions;
  // The pad byte and the truncation are read after the loop, once the reader has gone as far as it
  // can.
  script["pad_byte"] = reader.PadByte();
  script["truncated_at"] = reader.Truncated() ? json(reader.Offset()) : json(nullptr);
  return script;
}

}  // namespace

std::string SjisToUtf8(std::string_view text) {
  std::string out;
  // Read as unsigned bytes, because where char is signed 0x82 would be negative and fail the range
  // tests.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size(); ++i) {
    // A lead byte that ends the text or lacks a proper trail is replaced on its own, and the next
    // byte is then read afresh, so one bad byte does not take its neighbour with it.
    if (IsLead(bytes[i]) && i + 1 < text.size() && IsTrail(bytes[i + 1])) {
      AppendUtf8(out, PairCodePoint(bytes[i], bytes[i + 1]));
      ++i;
    } else {
      AppendUtf8(out, SingleCodePoint(bytes[i]));
    }
  }
  return out;
}

std::string HexBytes(std::string_view bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const char c : bytes) {
    // Without the cast, a negative char would index before the start of kHex.
    const auto byte = static_cast<uint8_t>(c);
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

json InfoJson(const DatabaseFile& file, PictureSizer& sizer) {
  const Database& database = file.database;
  const DatabaseKind kind = KindOf(database);
  std::vector<uint8_t> packed(kind == DatabaseKind::kPictures ? kMaxPackedBytes : 0);
  json records = json::array();
  for (uint32_t i = 0; i < database.records.size(); ++i) records.push_back(RecordJson(database, i, sizer, packed));
  json document = {
      {"file", file.shown_path}, {"size", database.file_size},
      {"kind", KindText(kind)},  {"header", HeaderJson(database.header)},
      {"records", records},      {"faults", database.layout_faults},
  };
  // These two totals are present for script databases only, so a reader of the document must allow
  // for their absence.
  if (kind == DatabaseKind::kScripts) {
    const uint32_t scripts = ScriptRecordCount(database);
    document["scripts"] = scripts;
    document["banks"] = database.records.size() - scripts;
  }
  return document;
}

json StringsJson(const DatabaseFile& file, const SnxDatabase& snx) {
  json banks = json::array();
  for (uint32_t j = 0; j < snx.banks.size(); ++j) {
    const StringBank& bank = snx.banks[j];
    json strings = json::array();
    // Each start is turned back into a StringRef, bank number above the 16-bit offset, so the
    // entries have the same form as message operands.
    for (const uint16_t start : bank.starts) strings.push_back(RefJson(snx, j << 16 | start));
    banks.push_back({
        {"bank", j},
        {"record", bank.record},
        {"length", bank.data.size()},
        {"pad_byte", bank.pad_byte},
        {"strings", strings},
        {"unterminated_at", bank.unterminated ? json(bank.unterminated_at) : json(nullptr)},
    });
  }
  return {{"file", file.shown_path}, {"banks", banks}};
}

// The indexes are record indexes counted from 0 and are used without a range check. The output
// keeps their order and any repeats.
json ScriptsJson(const DatabaseFile& file, const SnxDatabase& snx, std::span<const uint32_t> indexes) {
  json scripts = json::array();
  for (const uint32_t index : indexes) scripts.push_back(ScriptJson(snx, index));
  return {{"file", file.shown_path}, {"scripts", scripts}};
}

json CheckJson(const PairCheck& check) {
  const auto side = [](const CheckedFile& file) {
    return json{{"file", file.shown_path}, {"kind", file.kind}, {"records", file.records}};
  };
  return {
      {"snx", side(check.snx)},
      {"c18", side(check.c18)},
      {"verdict", CheckVerdictText(check.verdict)},
      {"problem", check.problem.empty() ? json(nullptr) : json(check.problem)},
      {"faults", check.faults},
      {"warnings", check.warnings},
  };
}

std::string JsonText(const json& document) {
  // Text that is not valid UTF-8 cannot reach here (SjisToUtf8 makes every
  // string), but a replacement beats an exception if it ever did.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace tarnpak::inspect
