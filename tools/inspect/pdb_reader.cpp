/*
 * Turns a database file held in memory into header fields, record entries and a span of bytes for
 * each placed record. ParseDatabase checks that the header and the record list fit before it reads
 * them, and fails if they do not. It reads all entries before it calls PlaceRecords, because a
 * record ends where the next one starts. A bad offset does not fail the parse; it costs the
 * records it touches their bytes.
 */
#include "inspect/pdb_reader.h"

#include <cstring>

#include "pdb/palm_database.h"
#include "platform/console.h"

namespace tarnpak::inspect {
namespace {

uint16_t Big16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
uint32_t Big32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

void ParseHeader(const uint8_t* at, DatabaseHeader& header) {
  std::memcpy(header.name, at, 32);
  header.name[32] = '\0';
  // Looks at the stored field, since the copy is terminated in any case. A name that fills all 32
  // bytes gives false.
  header.name_terminated = std::memchr(at, 0, 32) != nullptr;
  header.attributes = Big16(at + 32);
  header.version = Big16(at + 34);
  header.creationDate = Big32(at + 36);
  header.modificationDate = Big32(at + 40);
  header.lastBackupDate = Big32(at + 44);
  header.modificationNumber = Big32(at + 48);
  header.appInfoID = Big32(at + 52);
  header.sortInfoID = Big32(at + 56);
  // Copies four of the five bytes; the last stays 0 from the initialiser and ends the string.
  std::memcpy(header.type, at + 60, 4);
  std::memcpy(header.creator, at + 64, 4);
  header.uniqueIDSeed = Big32(at + 68);
  header.nextRecordListID = Big32(at + 72);
  header.numRecords = Big16(at + 76);
}

// A record's offset is usable when it lies between the end of the record
// list and the end of the file.
bool UsableOffset(uint32_t offset, const Database& database) {
  // An offset equal to the file size is allowed: a final record may be empty.
  return offset >= database.list_end && offset <= database.file_size;
}

void PlaceRecords(std::span<const uint8_t> file, Database& database) {
  const size_t n = database.records.size();
  // Order is judged against the last offset that lay inside the file, so
  // that one stray offset is reported once, not again by its successor.
  size_t last_usable = n;
  for (size_t i = 0; i < n; ++i) {
    DatabaseRecord& record = database.records[i];
    const uint32_t start = record.entry.localChunkID;
    const size_t faults_before = database.layout_faults.size();
    if (start > database.file_size) {
      database.layout_faults.push_back(
          FormatText("record %zu starts at %u, past the end of the file (%zu bytes)", i, start, database.file_size));
    } else if (start < database.list_end) {
      database.layout_faults.push_back(FormatText(
          "record %zu starts at %u, inside the header and record list (which end at %u)", i, start, database.list_end));
    } else {
      if (last_usable < n && start < database.records[last_usable].entry.localChunkID) {
        database.layout_faults.push_back(FormatText("record %zu starts at %u, before record %zu (at %u)", i, start,
                                                    last_usable, database.records[last_usable].entry.localChunkID));
      }
      last_usable = i;
    }
    record.end = i + 1 < n ? database.records[i + 1].entry.localChunkID : static_cast<uint32_t>(database.file_size);
    // A record with a good start is still unplaced when its successor's offset is bad, without a
    // fault line of its own. With starts 110, 9000 and 200 in a file of 1000 bytes, record 1 is
    // reported, record 0 loses its end, and record 2 is placed with 800 bytes.
    record.placed =
        database.layout_faults.size() == faults_before && UsableOffset(record.end, database) && record.end >= start;
    if (record.placed) record.data = file.subspan(start, record.end - start);
  }
}

}  // namespace

bool ParseDatabase(std::span<const uint8_t> file, Database& database, std::string& error) {
  database = Database{};
  database.file_size = file.size();
  if (file.size() < kDatabaseHeaderSize) {
    error = FormatText("%zu bytes are too short for the %zu-byte database header", file.size(), kDatabaseHeaderSize);
    return false;
  }
  // This limit also keeps the later narrowing of the file size to 32 bits lossless.
  if (file.size() > kMaxDatabaseBytes) {
    error = FormatText("%zu bytes are more than any database of this tool holds (%zu at most)", file.size(),
                       kMaxDatabaseBytes);
    return false;
  }
  ParseHeader(file.data(), database.header);
  const size_t n = database.header.numRecords;
  // The count is a 16-bit field, so the list ends at 78 + 8 * 65535 = 524358 at most and the sum
  // cannot overflow.
  const size_t list_end = kDatabaseHeaderSize + kRecordEntrySize * n;
  if (list_end > file.size()) {
    error = FormatText("the header announces %zu records, whose list would end at byte %zu, past the end of the file "
                       "(%zu bytes)",
                       n, list_end, file.size());
    return false;
  }
  database.list_end = static_cast<uint32_t>(list_end);
  database.records.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* at = file.data() + kDatabaseHeaderSize + kRecordEntrySize * i;
    RecordEntry& entry = database.records[i].entry;
    entry.localChunkID = Big32(at);
    entry.attributes = at[4];
    entry.uniqueID = uint32_t{at[5]} << 16 | uint32_t{at[6]} << 8 | at[7];
  }
  PlaceRecords(file, database);
  return true;
}

}  // namespace tarnpak::inspect
