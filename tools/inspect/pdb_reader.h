#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdb/record_list.h"

namespace tarnpak::inspect {

// The 78-byte header of a Palm database, field by field as stored.
struct DatabaseHeader {
  char name[33] = {};            // the 32-byte field with a terminator added
  bool name_terminated = false;  // the stored field holds a 0 byte
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t creationDate = 0;
  uint32_t modificationDate = 0;
  uint32_t lastBackupDate = 0;
  uint32_t modificationNumber = 0;
  uint32_t appInfoID = 0;
  uint32_t sortInfoID = 0;
  char type[5] = {};
  char creator[5] = {};
  uint32_t uniqueIDSeed = 0;
  uint32_t nextRecordListID = 0;
  uint16_t numRecords = 0;
};

// One record: its list entry (localChunkID is the file offset) and its
// bytes. A record is `placed` when its start and end both lie inside the
// data area and in order; an unplaced record has no bytes.
struct DatabaseRecord {
  RecordEntry entry;
  uint32_t end = 0;  // the next record's offset, or the file's length for the last
  bool placed = false;
  std::span<const uint8_t> data;
};

struct Database {
  DatabaseHeader header;
  std::vector<DatabaseRecord> records;
  size_t file_size = 0;
  uint32_t list_end = 0;  // first byte after the record list: 78 + 8 * numRecords
  // Offsets that lie outside the file, inside the header or record list, or
  // before the previous record's: one line each.
  std::vector<std::string> layout_faults;
};

// The largest file the inspector reads: well above the largest database the
// converter can write (a 4 MiB picture blob plus its record list).
inline constexpr size_t kMaxDatabaseBytes = 8u << 20;

// Parses a whole database file held in memory. `file` must outlive the
// result, whose record spans point into it. Returns false with `error` set
// when the header or the record list does not fit the file; offsets that do
// not fit are reported in layout_faults instead, so that a check can list
// every one of them.
bool ParseDatabase(std::span<const uint8_t> file, Database& database, std::string& error);

}  // namespace tarnpak::inspect
