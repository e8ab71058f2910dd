#include "inspect/info_listing.h"

#include <cstring>
#include <vector>

#include "inspect/picture.h"
#include "inspect/snx_database.h"
#include "platform/console.h"

namespace tarnpak::inspect {
namespace {

// Days from 1904-01-01 to 1970-01-01: 66 years, 17 of them leap years.
constexpr int64_t kPalmEpochToUnixDays = 66 * 365 + 17;

// The proleptic Gregorian date of a day count from 1970-01-01 (the
// era-based conversion: 400-year eras of 146,097 days).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;  // from 0000-03-01
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

void AddDateLine(std::string& out, const char* label, uint32_t seconds) {
  if (seconds == 0) {
    out += FormatText("%-20s not set (0)\n", label);
  } else {
    out += FormatText("%-20s %s (0x%08x)\n", label, PalmDate(seconds).c_str(), seconds);
  }
}

bool HasType(const Database& database, const char* type) { return std::strcmp(database.header.type, type) == 0; }

// What a picture record decodes to: its size when it is the usual one, else
// its packed byte count, from which a user can work out the --width to ask
// for.
std::string PictureSize(const DatabaseRecord& record, std::vector<uint8_t>& packed) {
  if (!record.placed) return {};
  const PictureDecode decode = DecodePictureRecord(record.data, packed);
  if (decode.problem != nullptr) return std::string(", does not decode: ") + decode.problem;
  if (2 * decode.packed == size_t{kStandardWidth} * kStandardHeight) {
    return FormatText(", %d x %d", kStandardWidth, kStandardHeight);
  }
  return FormatText(", %zu packed bytes", decode.packed);
}

std::string RecordContent(const Database& database, const SnxDatabase* snx, uint32_t index,
                          std::vector<uint8_t>& packed) {
  if (snx != nullptr) {
    if (index < snx->script_count) {
      const std::string_view name = ScriptName(index);
      return name.empty() ? "script (past the catalogue)" : "script " + std::string(name);
    }
    return FormatText("string bank %u", index - snx->script_count);
  }
  if (HasType(database, "aC18")) {
    const std::string_view name = ImageName(index);
    std::string content = name.empty() ? "picture (past the catalogue)" : "picture " + std::string(name);
    if (IsMaskedPicture(index)) content += " (masked)";
    return content + PictureSize(database.records[index], packed);
  }
  return {};
}

}  // namespace

std::string PalmDate(uint32_t seconds) {
  const int64_t days = seconds / 86400 - kPalmEpochToUnixDays;
  const uint32_t in_day = seconds % 86400;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  return FormatText("%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(year), month, day, in_day / 3600,
                    in_day / 60 % 60, in_day % 60);
}

void ListInfo(const DatabaseFile& file, std::string& out) {
  const Database& database = file.database;
  const DatabaseHeader& h = database.header;
  out += FormatText("%-20s %s (%zu bytes)\n", "file", file.path.c_str(), database.file_size);
  out += FormatText("%-20s %s%s\n", "name", ShownCode(h.name).c_str(), h.name_terminated ? "" : " (no terminator)");
  out += FormatText("%-20s 0x%04x\n", "attributes", h.attributes);
  out += FormatText("%-20s %u\n", "version", h.version);
  AddDateLine(out, "creationDate", h.creationDate);
  AddDateLine(out, "modificationDate", h.modificationDate);
  AddDateLine(out, "lastBackupDate", h.lastBackupDate);
  out += FormatText("%-20s %u\n", "modificationNumber", h.modificationNumber);
  out += FormatText("%-20s %u\n", "appInfoID", h.appInfoID);
  out += FormatText("%-20s %u\n", "sortInfoID", h.sortInfoID);
  out += FormatText("%-20s %s\n", "type", ShownCode(h.type).c_str());
  out += FormatText("%-20s %s\n", "creator", ShownCode(h.creator).c_str());
  out += FormatText("%-20s %u\n", "uniqueIDSeed", h.uniqueIDSeed);
  out += FormatText("%-20s %u\n", "nextRecordListID", h.nextRecordListID);
  out += FormatText("%-20s %u\n", "numRecords", h.numRecords);

  SnxDatabase snx;
  const bool is_snx = HasType(database, "aSNX");
  if (is_snx) IndexSnxDatabase(database, snx);
  std::vector<uint8_t> packed(HasType(database, "aC18") ? kMaxPackedBytes : 0);
  out += "\nindex  offset   length  uniqueID  attr  content\n";
  for (uint32_t i = 0; i < database.records.size(); ++i) {
    const DatabaseRecord& record = database.records[i];
    const std::string length = record.placed ? FormatText("%7u", record.end - record.entry.localChunkID) : "      -";
    out += FormatText("%5u  %7u  %s  0x%06x  0x%02x  %s\n", i, record.entry.localChunkID, length.c_str(),
                      record.entry.uniqueID, record.entry.attributes,
                      RecordContent(database, is_snx ? &snx : nullptr, i, packed).c_str());
  }
  if (is_snx) {
    out += FormatText("\n%u script%s, %zu string bank%s\n", snx.script_count, snx.script_count == 1 ? "" : "s",
                      snx.banks.size(), snx.banks.size() == 1 ? "" : "s");
  }
  for (const std::string& fault : database.layout_faults) out += "fault: " + fault + "\n";
}

}  // namespace tarnpak::inspect
