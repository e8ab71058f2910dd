#pragma once

#include <cstdint>
#include <memory>

namespace tarnpak {

// One entry of a database's record list. While the conversion runs,
// localChunkID is the record's offset from the start of its blob; the writer
// turns it into a file offset when it lays the file out.
struct RecordEntry {
  uint32_t localChunkID = 0;
  uint8_t attributes = 0;
  uint32_t uniqueID = 0;  // 24 bits: the list's base plus the entry's index
};

// A fixed-capacity record list over one blob. With `count` records, entry
// `count` (the end entry) holds the blob's used length and is never written.
// A list of capacity m therefore holds at most m - 1 records.
struct RecordList {
  std::unique_ptr<RecordEntry[]> entries;
  uint32_t capacity = 0;
  uint32_t count = 0;

  uint32_t Start(uint32_t record) const { return entries[record].localChunkID; }
  uint32_t UsedLength() const { return entries[count].localChunkID; }
  bool Full() const { return count + 1 >= capacity; }
};

// Unique-ID bases of the three lists.
inline constexpr uint32_t kRecordIdBase = 0x34F300;  // scripts, pictures
inline constexpr uint32_t kBankIdBase = 0x34F400;    // string banks

// Allocates `capacity` entries: offsets 0, attributes 0, uniqueID base + i.
void InitRecordList(RecordList& list, uint32_t capacity, uint32_t base);

}  // namespace tarnpak
