#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/pdb_reader.h"

namespace tarnpak::inspect {

// What a database holds, by its header's type: "aSNX" scripts and string
// banks, "aC18" pictures, anything else records of no known meaning.
enum class DatabaseKind : uint8_t { kScripts, kPictures, kOther };

DatabaseKind KindOf(const Database& database);
const char* KindText(DatabaseKind kind);  // "snx", "c18", "other"

// The number of script records of "snx.pdb": those before the first unique ID
// of the bank range.
uint32_t ScriptRecordCount(const Database& database);

// Turns one record choice into a record index: a decimal number is the index
// itself (as `info` lists it); anything else is a name, looked up in the
// ScriptCatalogue for "snx.pdb" and in the ImageCatalogue for "c18.pdb".
// Returns an empty string or the problem.
std::string ChooseRecord(const Database& database, std::string_view choice, uint32_t& index);

// Every record for no choices, else each choice in turn (in the order given).
std::string ChooseRecords(const Database& database, std::span<const std::string_view> choices,
                          std::vector<uint32_t>& indexes);

// What record `index` is: "script A_D10", "string bank 0", "picture CGDP01",
// or "record 7" in a database of no known kind.
std::string RecordLabel(const Database& database, uint32_t index);

// A file name stem for record `index`: its zero-padded index and its name,
// "0003_A_D10", "0162_bank0", "0000_CGDP01", or the index alone.
std::string RecordStem(const Database& database, uint32_t index);

}  // namespace tarnpak::inspect
