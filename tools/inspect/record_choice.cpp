/*
 * Translates between what a user types, the index of a record and the texts that name it.
 * ChooseRecord goes from a number or name to an index, while RecordLabel and RecordStem go from an
 * index to a title or a file name stem. The work rests on record order: record i belongs to
 * catalogue entry i + 1, and in a script database the string banks follow the scripts. KindOf
 * picks the catalogue, and ScriptRecordCount finds where the banks begin.
 */
#include "inspect/record_choice.h"

#include <charconv>
#include <cstring>

#include "catalogue/catalogue.h"
#include "inspect/snx_database.h"
#include "pdb/record_list.h"
#include "platform/console.h"

namespace tarnpak::inspect {
namespace {

// The whole text must be a number that fits 32 bits. "12ab" stops early and 4294967296 overflows,
// so both return false and ChooseRecord goes on to treat them as names.
bool ParseIndex(std::string_view text, uint32_t& index) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

DatabaseKind KindOf(const Database& database) {
  if (std::strcmp(database.header.type, "aSNX") == 0) return DatabaseKind::kScripts;
  if (std::strcmp(database.header.type, "aC18") == 0) return DatabaseKind::kPictures;
  return DatabaseKind::kOther;
}

const char* KindText(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kScripts: return "snx";
    case DatabaseKind::kPictures: return "c18";
    case DatabaseKind::kOther: return "other";
  }
  return "?";
}

uint32_t ScriptRecordCount(const Database& database) {
  // Counting ends at the first ID in the bank range, so the result is also the index of the first
  // bank.
  uint32_t count = 0;
  while (count < database.records.size() && database.records[count].entry.uniqueID < kBankIdBase) ++count;
  return count;
}

std::string ChooseRecord(const Database& database, std::string_view choice, uint32_t& index) {
  const size_t records = database.records.size();
  // Numbers are tried before names, so a name made up of digits would be taken as an index. The
  // index is written even when it is out of range, so a caller must use it only if the returned
  // text is empty.
  if (ParseIndex(choice, index)) {
    if (index < records) return {};
    return FormatText("there is no record %u; the file holds %zu records", index, records);
  }
  const DatabaseKind kind = KindOf(database);
  if (kind == DatabaseKind::kOther) {
    return "no record named " + std::string(choice) + ": records of this database have no names; give an index";
  }
  const bool scripts = kind == DatabaseKind::kScripts;
  // Catalogue numbers start at 1, which leaves 0 to mean that the name was not found.
  const int number = FindInCatalogue(scripts ? ScriptCatalogue() : ImageCatalogue(), choice);
  const char* what = scripts ? "script" : "picture";
  if (number == 0)
    return FormatText("no %s named %.*s in the catalogue", what, static_cast<int>(choice.size()), choice.data());
  // A script name must land among the scripts. In a file with 3 scripts, catalogue number 4 gives
  // index 3, which could be the first string bank, so comparing with all records would accept the
  // wrong one.
  const size_t held = scripts ? ScriptRecordCount(database) : records;
  index = static_cast<uint32_t>(number) - 1;
  if (index < held) return {};
  return FormatText("%s %.*s is number %d of the catalogue, but the file holds %zu %ss", what,
                    static_cast<int>(choice.size()), choice.data(), number, held, what);
}

std::string ChooseRecords(const Database& database, std::span<const std::string_view> choices,
                          std::vector<uint32_t>& indexes) {
  indexes.clear();
  if (choices.empty()) {
    for (uint32_t i = 0; i < database.records.size(); ++i) indexes.push_back(i);
    return {};
  }
  for (const std::string_view choice : choices) {
    uint32_t index = 0;
    // The first bad choice ends the work and leaves the earlier indexes in the vector. Repeated
    // choices are kept as repeats.
    if (std::string problem = ChooseRecord(database, choice, index); !problem.empty()) return problem;
    indexes.push_back(index);
  }
  return {};
}

std::string RecordLabel(const Database& database, uint32_t index) {
  switch (KindOf(database)) {
    case DatabaseKind::kScripts: {
      const uint32_t scripts = ScriptRecordCount(database);
      // Banks are numbered from the first record after the scripts: with 162 scripts, record 162
      // is bank 0.
      if (index >= scripts) return FormatText("string bank %u", index - scripts);
      const std::string_view name = ScriptName(index);
      return name.empty() ? "script (past the catalogue)" : "script " + std::string(name);
    }
    case DatabaseKind::kPictures: {
      const std::string_view name = ImageName(index);
      return name.empty() ? "picture (past the catalogue)" : "picture " + std::string(name);
    }
    case DatabaseKind::kOther: break;
  }
  return FormatText("record %u", index);
}

std::string RecordStem(const Database& database, uint32_t index) {
  // The index keeps stems distinct even where no name is known. The width of 4 is a minimum, so
  // index 12345 keeps all five digits.
  std::string stem = FormatText("%04u", index);
  switch (KindOf(database)) {
    case DatabaseKind::kScripts: {
      const uint32_t scripts = ScriptRecordCount(database);
      if (index >= scripts) return stem + FormatText("_bank%u", index - scripts);
      const std::string_view name = ScriptName(index);
      if (!name.empty()) stem.append("_").append(name);
      return stem;
    }
    case DatabaseKind::kPictures: {
      const std::string_view name = ImageName(index);
      if (!name.empty()) stem.append("_").append(name);
      return stem;
    }
    case DatabaseKind::kOther: break;
  }
  return stem;
}

}  // namespace tarnpak::inspect
