/*
 * Turns script records and string banks into plain-text listings, and supplies lookups that the
 * script pages share. ListScript decodes a record once for its instruction starts and again for
 * its lines; AppendInstruction hands each operand to AppendOperand, which branches on its form.
 * Faulty references and jumps are written as notes in place, and the listing goes on. ListStrings
 * walks the banks on its own. Both routes end in AppendPooledString, which decides whether phrase
 * codes are expanded.
 */
#include "inspect/script_listing.h"

#include "catalogue/catalogue.h"
#include "platform/console.h"

namespace tarnpak::inspect {
namespace {

// `ref` goes to the lookup with bit 23 still set, because RefBank masks it off: 0x810010 resolves
// to bank 1, offset 0x10. The number, when shown, keeps the bit.
void AppendRef(std::string& out, const SnxDatabase& snx, uint32_t ref, bool show_flag, const ListingStyle& style) {
  const TextMode mode = style.mode;
  if (style.refs) out += FormatText("0x%06x ", ref);
  if (show_flag && (ref & kBracketFlag) != 0) out += "bracketed ";
  const ResolvedRef resolved = ResolveStringRef(snx, ref);
  if (resolved.status == RefStatus::kSound) {
    AppendPooledString(out, resolved.text, mode);
  } else {
    out += '<';
    out += RefStatusText(resolved.status);
    out += '>';
  }
}

void AppendExpression(std::string& out, std::span<const uint8_t> tokens) {
  out += "expr(";
  // The final token 0 ends every Expression and is left out.
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (i > 0) out += ' ';
    const uint8_t token = tokens[i];
    out += FormatText("%u", token);
    if (token >= 21 && token <= 23) {
      // The high byte comes first: 22, 1, 4 is shown as `22:260`. The step of 2 keeps the value
      // bytes from being listed as tokens of their own.
      out += FormatText(":%u", unsigned{tokens[i + 1]} << 8 | tokens[i + 2]);
      i += 2;
    }
  }
  out += ')';
}

const char* FormLabel(OperandForm form) {
  switch (form) {
    case OperandForm::kScriptName: return "script";
    case OperandForm::kImageName: return "image";
    case OperandForm::kMaskImageName: return "mask-image";
    case OperandForm::kSGroupImageName: return "s-image";
    default: return "";
  }
}

void AppendOperand(std::string& out, const SnxDatabase& snx, const OutputOperand& operand,
                   const std::vector<bool>& starts, const ListingStyle& style) {
  const TextMode mode = style.mode;
  switch (operand.form) {
    case OperandForm::kByte: out += FormatText("byte %u", operand.value); return;
    case OperandForm::kWord: out += FormatText("word %u", operand.value); return;
    case OperandForm::kExpression: AppendExpression(out, operand.bytes); return;
    case OperandForm::kJumpTarget:
      out += FormatText("jump 0x%04x", operand.value);
      // The size test must come first, since a target at or past the record's end has no flag to
      // read.
      if (operand.value >= starts.size() || !starts[operand.value]) out += " (no instruction starts there)";
      return;
    case OperandForm::kMessage:
      out += "msg ";
      AppendRef(out, snx, operand.value, true, style);
      return;
    case OperandForm::kMessageList:
      out += "list [";
      for (size_t i = 0; i < ListSize(operand); ++i) {
        if (i > 0) out += ", ";
        AppendRef(out, snx, ListRef(operand, i), true, style);
      }
      out += ']';
      return;
    case OperandForm::kScriptName:
    case OperandForm::kImageName:
    case OperandForm::kMaskImageName:
    case OperandForm::kSGroupImageName: {
      out += FormatText("%s %u ", FormLabel(operand.form), operand.value);
      const std::string_view name = CatalogueNameOf(operand.form, operand.value);
      // Zero is tested first because its name is empty too and would otherwise read as out of
      // range.
      if (operand.value == 0) {
        out += "(unknown)";
      } else if (name.empty()) {
        out += "(out of range)";
      } else {
        out += name;
      }
      return;
    }
    case OperandForm::kInlineText:
      out += "text \"";
      AppendShownText(out, {reinterpret_cast<const char*>(operand.bytes.data()), operand.bytes.size()}, mode);
      out += '"';
      return;
  }
}

}  // namespace

// Flags stay false from the point where Next gives up, so a jump into undecoded bytes counts as
// pointing at no instruction.
std::vector<bool> InstructionStarts(std::span<const uint8_t> record) {
  std::vector<bool> starts(record.size(), false);
  OutputScriptReader reader(record);
  OutputInstruction instruction;
  while (reader.Next(instruction)) starts[instruction.offset] = true;
  return starts;
}

// Other forms count as an empty range, which makes CatalogueNameOf return no name for them.
size_t CatalogueRangeSize(OperandForm form) {
  switch (form) {
    case OperandForm::kScriptName: return ScriptCatalogue().size();
    case OperandForm::kImageName: return ImageCatalogue().size();
    case OperandForm::kMaskImageName: return MaskImageRange().size();
    case OperandForm::kSGroupImageName: return SGroupImageRange().size();
    default: return 0;
  }
}

std::string_view CatalogueNameOf(OperandForm form, uint32_t number) {
  // Numbers count from 1, so the size itself is still valid: with 50 entries, 50 means index 49
  // and 51 means nothing. Zero has to be turned away before 1 is subtracted.
  if (number == 0 || number > CatalogueRangeSize(form)) return {};
  // The restricted ranges are the leading runs of the ImageCatalogue.
  return form == OperandForm::kScriptName ? ScriptName(number - 1) : ImageName(number - 1);
}

void AppendPooledString(std::string& out, std::string_view stored, TextMode mode) {
  out += '"';
  if (mode == TextMode::kRaw) {
    // The stored bytes as they are: phrase codes are control bytes, which
    // show as escapes.
    AppendShownText(out, stored, mode);
  } else {
    std::string expanded;
    ExpandPhrases(expanded, stored);
    AppendShownText(out, expanded, mode);
  }
  out += '"';
}

// Writes neither offset nor line end; ListScript adds both. The closing loop strips the padding
// left by an opcode without operands, so opcode 5 alone gives `op 5`.
void AppendInstruction(std::string& out, const SnxDatabase& snx, const OutputInstruction& instruction,
                       const std::vector<bool>& starts, const ListingStyle& style) {
  out += FormatText("op %-3u", instruction.opcode);
  for (uint8_t i = 0; i < instruction.count; ++i) {
    out += "  ";
    AppendOperand(out, snx, instruction.operands[i], starts, style);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

// `index` must be below the number of records. The title shows `index + 1`, the number that script
// operands hold, beside the record's own index.
void ListScript(const SnxDatabase& snx, uint32_t index, TextMode mode, std::string& out) {
  const DatabaseRecord& record = snx.database->records[index];
  const std::string_view name = ScriptName(index);
  out += FormatText("script %u %.*s (record %u, %zu bytes)\n", index + 1, static_cast<int>(name.size()), name.data(),
                    index, record.data.size());
  if (!record.placed) {
    out += "  (the record's offsets lie outside the file's data)\n";
    return;
  }
  const std::vector<bool> starts = InstructionStarts(record.data);
  OutputScriptReader reader(record.data);
  OutputInstruction instruction;
  while (reader.Next(instruction)) {
    out += FormatText("  %04x  ", instruction.offset);
    AppendInstruction(out, snx, instruction, starts, {mode, true});
    if (reader.MaybePad()) out += "  (or the pad byte)";
    out += '\n';
  }
  // After Next returns false, Offset stands at the byte that ended decoding: the pad byte, or the
  // opcode of an instruction that does not fit.
  if (reader.PadByte()) out += FormatText("  %04x  pad byte 0x%02x\n", reader.Offset(), record.data[reader.Offset()]);
  if (reader.Truncated()) {
    out += FormatText("  %04x  op %-3u  runs past the end of the record (%zu bytes left)\n", reader.Offset(),
                      record.data[reader.Offset()], record.data.size() - reader.Offset());
  }
}

void ListStrings(const SnxDatabase& snx, TextMode mode, std::string& out) {
  for (uint32_t j = 0; j < snx.banks.size(); ++j) {
    const StringBank& bank = snx.banks[j];
    out += FormatText("bank %u (record %u, %zu bytes, %zu strings)\n", j, bank.record, bank.data.size(),
                      bank.starts.size());
    for (const uint16_t start : bank.starts) {
      // The bank number sits above the 16-bit offset: bank 2 with start 0x1A gives 0x02001a.
      const uint32_t ref = j << 16 | start;
      out += FormatText("  0x%06x ", ref);
      AppendPooledString(out, ResolveStringRef(snx, ref).text, mode);
      out += '\n';
    }
    // The tail is reported by position and length: a bank of 100 bytes whose tail starts at 96
    // leaves 4.
    if (bank.unterminated) {
      out += FormatText("  0x%06x <%zu bytes that no NUL ends>\n", j << 16 | bank.unterminated_at,
                        bank.data.size() - bank.unterminated_at);
    }
  }
}

}  // namespace tarnpak::inspect
