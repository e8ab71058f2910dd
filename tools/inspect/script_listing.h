#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/output_script.h"
#include "inspect/snx_database.h"
#include "platform/sjis_text.h"

namespace tarnpak::inspect {

// The offsets at which the instructions of a script record start, one flag
// per byte of the record.
std::vector<bool> InstructionStarts(std::span<const uint8_t> record);

// The catalogue range that an operand form's number counts in, and the name
// it stands for ("" past the range; number 0 is never a name).
size_t CatalogueRangeSize(OperandForm form);
std::string_view CatalogueNameOf(OperandForm form, uint32_t number);
inline bool IsCatalogueNumber(OperandForm form) {
  return form == OperandForm::kScriptName || form == OperandForm::kImageName || form == OperandForm::kMaskImageName ||
         form == OperandForm::kSGroupImageName;
}

// One string as the listings show it, in double quotes: in UTF-8 mode with
// its phrase codes expanded and converted; in raw mode the stored bytes as
// they are, phrase codes (0x11 to 0x1F) as \xNN escapes.
void AppendPooledString(std::string& out, std::string_view stored, TextMode mode);

// How an instruction is shown: text by `mode`, and with or without the
// StringRef numbers (which differ between conversions that hold the same
// texts in other places).
struct ListingStyle {
  TextMode mode = TextMode::kUtf8;
  bool refs = true;
};

// One instruction as the listing shows it after its offset: "op 21   msg ...".
void AppendInstruction(std::string& out, const SnxDatabase& snx, const OutputInstruction& instruction,
                       const std::vector<bool>& starts, const ListingStyle& style);

// The listing of script record `index`: a title line, then one line per
// instruction with its output offset, opcode and decoded operands.
void ListScript(const SnxDatabase& snx, uint32_t index, TextMode mode, std::string& out);

// Every pooled string of every bank, with its StringRef.
void ListStrings(const SnxDatabase& snx, TextMode mode, std::string& out);

}  // namespace tarnpak::inspect
