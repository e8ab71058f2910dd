#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdb/record_list.h"
#include "platform/file_system.h"

namespace tarnpak {

// One record list with the blob its offsets point into. The blob's length is
// the list's end entry.
struct RecordGroup {
  RecordList* list = nullptr;
  const uint8_t* blob = nullptr;
};

inline constexpr size_t kDatabaseHeaderSize = 78;
inline constexpr size_t kRecordEntrySize = 8;
inline constexpr uint32_t kFixedDate = 0xAF000000;  // 13 Jan 1997 15:06:40 after the 1904 epoch
inline constexpr char kCreator[] = "TarN";

// A database laid out in memory as the regions of the file, in file order:
// the header with the entries and the two-byte gap, then each blob as it lies.
struct DatabaseImage {
  std::vector<uint8_t> head;
  std::vector<std::span<const uint8_t>> regions;
  size_t Size() const;
};

// Converts every group's offsets to file offsets (in the lists themselves)
// and lays the file out. Throws FatalError when the record count overflows.
DatabaseImage LayoutDatabase(std::string_view name, std::string_view type, std::span<const RecordGroup> groups);

// Writes the database through `fs` as staged content of `file_name`: in
// full and on the disk, but not yet in the file's place (see
// CommitDatabases). Throws FatalError naming the file and the reason; the
// older databases are then left as they were.
void StageDatabase(FileSystem& fs, std::string_view file_name, std::string_view name, std::string_view type,
                   std::span<const RecordGroup> groups);

// Puts every staged database in its place, one right after the other, so a
// run replaces all of them or none. Throws FatalError with the reason.
void CommitDatabases(FileSystem& fs);

// Stages one database and commits it at once: for a file that has no
// partner to be replaced with.
void WriteDatabase(FileSystem& fs, std::string_view file_name, std::string_view name, std::string_view type,
                   std::span<const RecordGroup> groups);

}  // namespace tarnpak
