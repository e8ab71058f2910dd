/*
 * Writes the text listing of a database: the header fields, a row for each record, the script and
 * bank totals, and any layout faults. ListInfo walks the records and takes the last column from
 * RecordContent, which for a picture adds the size that ExaminePicture finds and PictureSizeText
 * words. Dates go through PalmDate, which moves the count to the 1970 epoch and leaves the
 * calendar to CivilFromDays.
 */
#include "inspect/info_listing.h"

#include <vector>

#include "inspect/picture.h"
#include "inspect/picture_sizes.h"
#include "inspect/record_choice.h"
#include "platform/console.h"

namespace tarnpak::inspect {
namespace {

// Days from 1904-01-01 to 1970-01-01: 66 years, 17 of them leap years.
constexpr int64_t kPalmEpochToUnixDays = 66 * 365 + 17;

// The proleptic Gregorian date of a day count from 1970-01-01 (the
// era-based conversion: 400-year eras of 146,097 days).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;  // from 0000-03-01
  // Division rounds toward zero, so a negative count is lowered first to round down: day -1 gives
  // era -1, not 0.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // Leap days are taken out before dividing by 365. Day 1460 of an era is a 29 February: 1460 - 1
  // = 1459, and 1459 / 365 = 3, so it still belongs to year 3 and does not open year 4.
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Counting from March puts the leap day at the end of the year, and five months from March or
  // from August always have 153 days. Day 306 gives 1532 / 153 = 10, which is January, and its day
  // is 306 - 306 + 1 = 1.
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  // January and February close a year that began the March before, so they belong to the next
  // calendar year.
  year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

void AddDateLine(std::string& out, const char* label, uint32_t seconds) {
  // Zero is shown as unset; PalmDate would print it as 1904-01-01 00:00:00.
  if (seconds == 0) {
    out += FormatText("%-20s not set (0)\n", label);
  } else {
    out += FormatText("%-20s %s (0x%08x)\n", label, PalmDate(seconds).c_str(), seconds);
  }
}

std::string RecordContent(const Database& database, uint32_t index, PictureSizer& sizer, std::vector<uint8_t>& packed) {
  const DatabaseKind kind = KindOf(database);
  if (kind == DatabaseKind::kOther) return {};
  std::string content = RecordLabel(database, index);
  if (kind == DatabaseKind::kPictures) {
    const PictureFacts facts = ExaminePicture(database.records[index], index, sizer, packed);
    if (facts.masked) content += " (masked)";
    content += PictureSizeText(facts);
  }
  return content;
}

}  // namespace

std::string PalmDate(uint32_t seconds) {
  // The subtraction is done in int64_t, so a date before 1970 gives a negative day count and does
  // not wrap. Zero seconds gives day -24107.
  const int64_t days = seconds / 86400 - kPalmEpochToUnixDays;
  const uint32_t in_day = seconds % 86400;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  return FormatText("%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(year), month, day, in_day / 3600,
                    in_day / 60 % 60, in_day % 60);
}

std::string PictureSizeText(const PictureFacts& facts) {
  // The order matters: an unplaced record says nothing, and a decode problem is reported before
  // the shape is looked at.
  if (!facts.placed) return {};
  if (facts.problem != nullptr) return std::string(", does not decode: ") + facts.problem;
  const PictureShape& shape = facts.shape;
  if (shape.source == SizeSource::kEmpty) return ", no pixels";
  if (shape.Empty())
    return FormatText(", %d x %d (no pixels)%s", shape.width, shape.height,
                      shape.source == SizeSource::kTree ? " from the tree" : "");
  switch (shape.source) {
    case SizeSource::kStandard: return FormatText(", %d x %d", shape.width, shape.height);
    case SizeSource::kTree: return FormatText(", %d x %d from the tree", shape.width, shape.height);
    case SizeSource::kGiven: return FormatText(", %d x %d by --size", shape.width, shape.height);
    case SizeSource::kWidth: return FormatText(", %d x %d by --width", shape.width, shape.height);
    // An empty source has already returned above, so the last line serves the unknown size, giving
    // the packed length in place of width and height.
    case SizeSource::kUnknown:
    case SizeSource::kEmpty: break;
  }
  return FormatText(", %zu packed bytes, size unknown: %s", facts.packed, shape.problem.c_str());
}

void ListInfo(const DatabaseFile& file, PictureSizer* sizer, std::string& out) {
  const Database& database = file.database;
  const DatabaseHeader& h = database.header;
  out += FormatText("%-20s %s (%zu bytes)\n", "file", file.shown_path.c_str(), database.file_size);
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

  PictureSizer plain_sizer;
  PictureSizer& sizes = sizer != nullptr ? *sizer : plain_sizer;
  // One buffer serves all rows. It stays empty for other kinds, since RecordContent decodes
  // picture records only.
  std::vector<uint8_t> packed(KindOf(database) == DatabaseKind::kPictures ? kMaxPackedBytes : 0);
  out += "\nindex  offset   length  uniqueID  attr  content\n";
  for (uint32_t i = 0; i < database.records.size(); ++i) {
    const DatabaseRecord& record = database.records[i];
    // The end is used only for a placed record; any other gets a dash padded to the same seven
    // columns.
    const std::string length = record.placed ? FormatText("%7u", record.end - record.entry.localChunkID) : "      -";
    out +=
        FormatText("%5u  %7u  %s  0x%06x  0x%02x  %s\n", i, record.entry.localChunkID, length.c_str(),
                   record.entry.uniqueID, record.entry.attributes, RecordContent(database, i, sizes, packed).c_str());
  }
  if (KindOf(database) == DatabaseKind::kScripts) {
    const uint32_t scripts = ScriptRecordCount(database);
    // Script records come first, so whatever follows them is a string bank.
    const size_t banks = database.records.size() - scripts;
    out += FormatText("\n%u script%s, %zu string bank%s\n", scripts, scripts == 1 ? "" : "s", banks,
                      banks == 1 ? "" : "s");
  }
  for (const std::string& fault : database.layout_faults) out += "fault: " + fault + "\n";
}

}  // namespace tarnpak::inspect
