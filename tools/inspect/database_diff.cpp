/*
 * Compares two databases of one kind and collects the differences as text lines and counts in a
 * DatabaseDiff. DiffDatabases turns away pairs it cannot compare, then compares the headers and
 * goes on to DiffScripts or DiffPictures. Records are matched by index alone, so one inserted in
 * the middle shows as changes from there on plus an addition at the end. Scripts are compared by
 * their listings, pictures by their bytes and then their pixels, and pooled strings as sets of
 * texts.
 */
#include "inspect/database_diff.h"

#include <algorithm>
#include <set>

#include "inspect/output_script.h"
#include "inspect/picture.h"
#include "inspect/record_choice.h"
#include "inspect/script_listing.h"
#include "inspect/snx_database.h"
#include "platform/console.h"

namespace tarnpak::inspect {
namespace {

void DiffNumber(DatabaseDiff& diff, const char* field, uint32_t before, uint32_t after) {
  if (before == after) return;
  diff.header_differs = true;
  diff.lines.push_back(FormatText("header field %s: 0x%x -> 0x%x", field, before, after));
}

void DiffText(DatabaseDiff& diff, const char* field, const char* before, const char* after) {
  // The string_view makes this a comparison of contents; two bare char pointers would compare
  // addresses. Bytes after the terminator play no part.
  if (std::string_view(before) == after) return;
  diff.header_differs = true;
  diff.lines.push_back(
      FormatText("header field %s: %s -> %s", field, ShownCode(before).c_str(), ShownCode(after).c_str()));
}

// Every field but numRecords, whose change the record lines tell.
void DiffHeaders(DatabaseDiff& diff, const DatabaseHeader& a, const DatabaseHeader& b) {
  // The type has no line here either: DiffDatabases turns away pairs of different kinds before
  // this runs.
  DiffText(diff, "name", a.name, b.name);
  DiffNumber(diff, "attributes", a.attributes, b.attributes);
  DiffNumber(diff, "version", a.version, b.version);
  DiffNumber(diff, "creationDate", a.creationDate, b.creationDate);
  DiffNumber(diff, "modificationDate", a.modificationDate, b.modificationDate);
  DiffNumber(diff, "lastBackupDate", a.lastBackupDate, b.lastBackupDate);
  DiffNumber(diff, "modificationNumber", a.modificationNumber, b.modificationNumber);
  DiffNumber(diff, "appInfoID", a.appInfoID, b.appInfoID);
  DiffNumber(diff, "sortInfoID", a.sortInfoID, b.sortInfoID);
  DiffText(diff, "creator", a.creator, b.creator);
  DiffNumber(diff, "uniqueIDSeed", a.uniqueIDSeed, b.uniqueIDSeed);
  DiffNumber(diff, "nextRecordListID", a.nextRecordListID, b.nextRecordListID);
}

// Records only one side has; `count_*` records of the kind compared.
void DiffPresence(DatabaseDiff& diff, const Database& before, const Database& after, uint32_t count_before,
                  uint32_t count_after) {
  // At most one of the two loops runs. With 5 records before and 3 after, indexes 3 and 4 are
  // reported as removed, and the second loop starts at 5 and stops at once.
  for (uint32_t i = count_after; i < count_before; ++i) {
    diff.lines.push_back(FormatText("removed %s (record %u)", RecordLabel(before, i).c_str(), i));
    ++diff.removed;
  }
  for (uint32_t i = count_before; i < count_after; ++i) {
    diff.lines.push_back(FormatText("added %s (record %u)", RecordLabel(after, i).c_str(), i));
    ++diff.added;
  }
}

// One script's instructions, each as its offset and its listing without
// StringRefs.
struct ScriptLines {
  std::vector<uint32_t> offsets;
  std::vector<std::string> texts;
  std::string ending;  // what ends the record: a pad byte, a truncated instruction
};

ScriptLines ListForDiff(const SnxDatabase& snx, uint32_t index) {
  ScriptLines lines;
  const std::span<const uint8_t> record = snx.database->records[index].data;
  const std::vector<bool> starts = InstructionStarts(record);
  OutputScriptReader reader(record);
  OutputInstruction instruction;
  while (reader.Next(instruction)) {
    std::string text;
    AppendInstruction(text, snx, instruction, starts, {TextMode::kUtf8, false});
    lines.offsets.push_back(instruction.offset);
    lines.texts.push_back(std::move(text));
  }
  // The ending stays empty unless the reader reports truncation, and ShownLine then says only that
  // the script ends.
  if (reader.Truncated()) lines.ending = FormatText("an instruction that runs past the end at 0x%04x", reader.Offset());
  return lines;
}

// An index past the last instruction stands for the end of the script, which lets DiffScript show
// a side that ran out first.
std::string ShownLine(const ScriptLines& lines, size_t i) {
  if (i < lines.texts.size()) return FormatText("%04x  ", lines.offsets[i]) + lines.texts[i];
  return lines.ending.empty() ? "(the script ends)" : "(" + lines.ending + ")";
}

// Finds the first instruction whose text differs and shows that place from both sides. If the old
// script has 5 instructions and the new one 7 that begin with the same 5, i stops at 5: the old
// side shows its end, the new side its sixth instruction. Offsets are shown but not compared.
void DiffScript(DatabaseDiff& diff, const SnxDatabase& before, const SnxDatabase& after, uint32_t index) {
  const ScriptLines a = ListForDiff(before, index);
  const ScriptLines b = ListForDiff(after, index);
  size_t i = 0;
  while (i < a.texts.size() && i < b.texts.size() && a.texts[i] == b.texts[i]) ++i;
  // Equal texts are not enough, since one side may run into a truncated instruction where the
  // other simply ends.
  if (i == a.texts.size() && i == b.texts.size() && a.ending == b.ending) return;
  ++diff.changed;
  diff.lines.push_back(FormatText(
      "changed %s (record %u), first at instruction %zu:", RecordLabel(*after.database, index).c_str(), index, i));
  diff.lines.push_back("  - " + ShownLine(a, i));
  diff.lines.push_back("  + " + ShownLine(b, i));
}

// Being a set, this counts a text once however often it is pooled, and a text that moves to
// another place or bank is no difference.
std::set<std::string> PooledTexts(const SnxDatabase& snx) {
  std::set<std::string> texts;
  for (uint32_t j = 0; j < snx.banks.size(); ++j) {
    // A StringRef is built with the bank number above the 16-bit offset: bank 2, offset 0x10 gives
    // 0x20010.
    for (const uint16_t start : snx.banks[j].starts)
      texts.insert(std::string(ResolveStringRef(snx, j << 16 | start).text));
  }
  return texts;
}

// Two passes, one for each direction. The lines come out in the sorted order of the sets, not in
// bank order.
void DiffStrings(DatabaseDiff& diff, const SnxDatabase& before, const SnxDatabase& after) {
  const std::set<std::string> a = PooledTexts(before);
  const std::set<std::string> b = PooledTexts(after);
  for (const std::string& text : a) {
    if (b.contains(text)) continue;
    std::string line = "removed string ";
    AppendPooledString(line, text, TextMode::kUtf8);
    diff.lines.push_back(line);
    ++diff.strings_removed;
  }
  for (const std::string& text : b) {
    if (a.contains(text)) continue;
    std::string line = "added string ";
    AppendPooledString(line, text, TextMode::kUtf8);
    diff.lines.push_back(line);
    ++diff.strings_added;
  }
}

void DiffScripts(DatabaseDiff& diff, const Database& before, const Database& after) {
  SnxDatabase a, b;
  IndexSnxDatabase(before, a);
  IndexSnxDatabase(after, b);
  const uint32_t common = std::min(a.script_count, b.script_count);
  for (uint32_t i = 0; i < common; ++i) DiffScript(diff, a, b, i);
  // These counts are of scripts, not of records, so the string banks are not reported as added or
  // removed records here; the lines below deal with them.
  DiffPresence(diff, before, after, a.script_count, b.script_count);
  if (a.banks.size() != b.banks.size()) {
    diff.lines.push_back(FormatText("string banks: %zu -> %zu", a.banks.size(), b.banks.size()));
  }
  DiffStrings(diff, a, b);
}

// Why a picture record gives no pixels, or an empty string.
std::string DecodeForDiff(const DatabaseRecord& record, std::vector<uint8_t>& packed, size_t& length) {
  const PictureDecode decode = DecodePictureRecord(record.data, packed);
  length = decode.packed;
  return decode.problem != nullptr ? std::string(decode.problem) : std::string();
}

void DiffPicture(DatabaseDiff& diff, const Database& before, const Database& after, uint32_t index,
                 std::vector<uint8_t>& a, std::vector<uint8_t>& b) {
  const DatabaseRecord& ra = before.records[index];
  const DatabaseRecord& rb = after.records[index];
  // Equal bytes decode to equal pixels, so only records that differ are decoded. The reverse does
  // not hold: a record encoded differently for the same picture counts as changed and reports 0
  // pixels.
  if (std::ranges::equal(ra.data, rb.data)) return;
  ++diff.changed;
  const std::string title = FormatText("changed %s (record %u): ", RecordLabel(after, index).c_str(), index);
  size_t na = 0, nb = 0;
  const std::string problem_a = DecodeForDiff(ra, a, na);
  const std::string problem_b = DecodeForDiff(rb, b, nb);
  // When both sides fail to decode, the line names the old file and gives its problem.
  if (!problem_a.empty() || !problem_b.empty()) {
    diff.lines.push_back(title + "the record does not decode in the " + (problem_a.empty() ? "new" : "old") +
                         " file: " + (problem_a.empty() ? problem_b : problem_a));
    return;
  }
  // The decoded data is compared by length alone, as no width or height is known here. Each byte
  // holds two pixels, so 9600 bytes are shown as 19200 pixels.
  if (na != nb) {
    diff.lines.push_back(title + FormatText("%zu -> %zu pixels", 2 * na, 2 * nb));
    return;
  }
  size_t pixels = 0;
  // The XOR leaves a nonzero nibble where a pixel differs, and each half is counted on its own:
  // 0x12 against 0x32 gives 0x20, one changed pixel.
  for (size_t i = 0; i < na; ++i) pixels += ((a[i] ^ b[i]) >> 4 != 0) + ((a[i] ^ b[i]) & 15 ? 1 : 0);
  diff.lines.push_back(title + FormatText("%zu of %zu pixels", pixels, 2 * na));
}

void DiffPictures(DatabaseDiff& diff, const Database& before, const Database& after) {
  // Both buffers are reused for all pictures, so after a decode only the first na or nb bytes
  // belong to the current pair.
  std::vector<uint8_t> a(kMaxPackedBytes), b(kMaxPackedBytes);
  const auto count_before = static_cast<uint32_t>(before.records.size());
  const auto count_after = static_cast<uint32_t>(after.records.size());
  const uint32_t common = std::min(count_before, count_after);
  for (uint32_t i = 0; i < common; ++i) DiffPicture(diff, before, after, i, a, b);
  DiffPresence(diff, before, after, count_before, count_after);
}

}  // namespace

std::string DiffDatabases(const DatabaseFile& old_file, const DatabaseFile& new_file, DatabaseDiff& diff) {
  // Cleared before any check, so a returned reason comes with an empty diff and not with counts
  // from an earlier call.
  diff = DatabaseDiff{};
  const DatabaseKind kind = KindOf(old_file.database);
  if (kind != KindOf(new_file.database)) {
    return FormatText("%s (type %s) and %s (type %s) are not databases of one kind", old_file.shown_path.c_str(),
                      ShownCode(old_file.database.header.type).c_str(), new_file.shown_path.c_str(),
                      ShownCode(new_file.database.header.type).c_str());
  }
  if (kind == DatabaseKind::kOther) {
    return FormatText("%s: the type %s is neither \"aSNX\" nor \"aC18\"", old_file.shown_path.c_str(),
                      ShownCode(old_file.database.header.type).c_str());
  }
  // This must come before any record is compared, because the functions below pair records by
  // index and read their data, which a malformed list does not bear out.
  for (const DatabaseFile* file : {&old_file, &new_file}) {
    if (!file->database.layout_faults.empty()) {
      return file->shown_path + ": the record list is malformed (" + file->database.layout_faults.front() +
             "); 'check' shows more";
    }
  }
  DiffHeaders(diff, old_file.database.header, new_file.database.header);
  if (kind == DatabaseKind::kScripts) {
    DiffScripts(diff, old_file.database, new_file.database);
  } else {
    DiffPictures(diff, old_file.database, new_file.database);
  }
  return {};
}

}  // namespace tarnpak::inspect
