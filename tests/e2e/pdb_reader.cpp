/*
 * Parses a Palm database held in memory into header fields and record spans, and renders the
 * result as text for comparison. ReadPdb returns early when the file is too short for its header
 * or record list; later faults are added to the problem list and parsing goes on. CanonicalDump
 * prints from the parsed fields and does not look at the problem list, so a caller has to check
 * that separately.
 */
#include "e2e/pdb_reader.h"

#include <cstdio>

namespace tarnpak::e2e {
namespace {

constexpr size_t kHeaderSize = 78;
constexpr size_t kEntrySize = 8;
constexpr int64_t kPalmToUnixEpoch = 2082844800;  // seconds from 1904-01-01 to 1970-01-01

// Reads a big-endian number of up to four bytes: 00 01 02 gives 258. It has no range check, so the
// caller must compare the offset with the file size first.
uint32_t Big(const std::vector<uint8_t>& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | d[at + static_cast<size_t>(i)];
  return v;
}

}  // namespace

PdbFile ReadPdb(std::vector<uint8_t> data) {
  PdbFile file;
  file.data = std::move(data);
  // The record spans point into this buffer, so they survive a move of the PdbFile but not a
  // change to its data.
  const std::vector<uint8_t>& d = file.data;
  if (d.size() < kHeaderSize + 2) {
    file.problems.push_back("file of " + std::to_string(d.size()) + " bytes is shorter than a database header");
    return file;
  }
  file.name_field.assign(d.begin(), d.begin() + 32);
  for (size_t i = 0; i < 32 && d[i] != 0; ++i) file.name += static_cast<char>(d[i]);
  if (file.name.size() == 32) file.problems.push_back("name field has no terminating NUL");
  file.attributes = static_cast<uint16_t>(Big(d, 32, 2));
  file.version = static_cast<uint16_t>(Big(d, 34, 2));
  file.creation_date = Big(d, 36, 4);
  file.modification_date = Big(d, 40, 4);
  file.backup_date = Big(d, 44, 4);
  file.modification_number = Big(d, 48, 4);
  file.app_info = Big(d, 52, 4);
  file.sort_info = Big(d, 56, 4);
  file.type.assign(d.begin() + 60, d.begin() + 64);
  file.creator.assign(d.begin() + 64, d.begin() + 68);
  file.unique_id_seed = Big(d, 68, 4);
  file.next_record_list = Big(d, 72, 4);
  const size_t count = Big(d, 76, 2);
  // With two records the data area starts at 78 + 16 + 2 = 96.
  const size_t data_start = kHeaderSize + kEntrySize * count + 2;
  if (d.size() < data_start) {
    file.problems.push_back("record list of " + std::to_string(count) + " entries runs past the end of the file");
    return file;
  }
  if (d[data_start - 2] != 0 || d[data_start - 1] != 0)
    file.problems.push_back("the two bytes after the record list are not 0");
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kHeaderSize + kEntrySize * i;
    file.records.push_back({Big(d, at, 4), d[at + 4], Big(d, at + 5, 3), {}});
  }
  // A record's end is the next record's offset, so the whole list has to be read before this
  // second pass.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t start = file.records[i].offset;
    const uint32_t end = i + 1 < count ? file.records[i + 1].offset : static_cast<uint32_t>(d.size());
    // Offsets 96, 120 and 110 in a 200-byte file fault record 1 for ending before it starts and
    // record 2 for starting before its predecessor; both keep empty bytes.
    if (start < (i == 0 ? data_start : file.records[i - 1].offset) || start > d.size() || end < start) {
      file.problems.push_back("record " + std::to_string(i) + " has offset " + std::to_string(start) +
                              " out of order or outside the data area");
      continue;
    }
    file.records[i].bytes = {d.data() + start, end - start};
  }
  if (count > 0 && file.records[0].offset != data_start) {
    file.problems.push_back("first record at " + std::to_string(file.records[0].offset) + ", data area starts at " +
                            std::to_string(data_start));
  }
  // Without records the data area starts at 80, and the file must end exactly there.
  if (count == 0 && d.size() != data_start) file.problems.push_back("bytes after an empty record list");
  return file;
}

std::string CanonicalDump(const PdbFile& file) {
  std::string out;
  char line[160];
  auto put = [&](const char* key, long long value) {
    std::snprintf(line, sizeof line, "%s %lld\n", key, value);
    out += line;
  };
  out += "name " + file.name + "\n";
  put("attributes", file.attributes);
  put("version", file.version);
  // The subtraction is signed and 64 bits wide, so a date of 0 prints as -2082844800 instead of
  // wrapping.
  put("ctime", static_cast<long long>(file.creation_date) - kPalmToUnixEpoch);
  put("mtime", static_cast<long long>(file.modification_date) - kPalmToUnixEpoch);
  put("baktime", static_cast<long long>(file.backup_date) - kPalmToUnixEpoch);
  put("modnum", file.modification_number);
  out += "type " + file.type + "\n";
  out += "creator " + file.creator + "\n";
  put("seed", file.unique_id_seed);
  put("records", static_cast<long long>(file.records.size()));
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < file.records.size(); ++i) {
    const PdbRecord& record = file.records[i];
    std::snprintf(line, sizeof line, "record %zu id %u attributes %u length %zu ", i, record.unique_id,
                  record.attributes, record.bytes.size());
    out += line;
    for (uint8_t byte : record.bytes) {
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
    out += "\n";
  }
  return out;
}

}  // namespace tarnpak::e2e
