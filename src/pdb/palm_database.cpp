/*
 * Lays a database out in memory and hands it to the file system to be staged and then committed.
 * Layout sums the record counts, fills one buffer with header and entries, and walks the groups
 * with a running base that turns blob offsets into file offsets. The blobs are referenced, not
 * copied, so they must outlive the image. The offsets are rewritten in the caller's lists, so
 * laying the same list out again would add the base twice.
 */
#include "pdb/palm_database.h"

#include <algorithm>
#include <cstring>

#include "platform/fatal_error.h"

namespace tarnpak {
namespace {

void PutBig32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

void PutText(uint8_t* at, std::string_view text, size_t width) {
  // Longer text is cut and shorter text is not padded, so the header must be zeroed first.
  std::memcpy(at, text.data(), std::min(text.size(), width));
}

// The fixed 78-byte header; only the name, the type and numRecords vary.
void WriteHeader(uint8_t* header, std::string_view name, std::string_view type, uint16_t records) {
  std::memset(header, 0, kDatabaseHeaderSize);
  PutText(header, name, 31);  // 32 bytes with at least one terminating 0
  PutBig32(header + 36, kFixedDate);
  PutBig32(header + 40, kFixedDate);
  PutText(header + 60, type, 4);
  PutText(header + 64, kCreator, 4);
  header[76] = static_cast<uint8_t>(records >> 8);
  header[77] = static_cast<uint8_t>(records);
}

}  // namespace

size_t DatabaseImage::Size() const {
  size_t size = 0;
  for (const auto& region : regions) size += region.size();
  return size;
}

DatabaseImage LayoutDatabase(std::string_view name, std::string_view type, std::span<const RecordGroup> groups) {
  uint64_t records = 0;
  for (const RecordGroup& group : groups) records += group.list->count;
  // Must precede the cast to 16 bits below, which would drop the higher bits of the count.
  if (records > 0xFFFF) {
    throw FatalError(std::string(name) + ": " + std::to_string(records) + " records do not fit one database");
  }

  DatabaseImage image;
  // Three records give 78 + 3 * 8 + 2 = 104 bytes, so the first blob starts at file offset 104.
  image.head.resize(kDatabaseHeaderSize + kRecordEntrySize * records + 2, 0);
  WriteHeader(image.head.data(), name, type, static_cast<uint16_t>(records));

  uint64_t base = image.head.size();
  uint8_t* entry = image.head.data() + kDatabaseHeaderSize;
  for (const RecordGroup& group : groups) {
    RecordList& list = *group.list;
    const uint32_t blob_length = list.UsedLength();
    // The sum is 64 bits wide and cannot wrap, which makes the narrowing of each offset below
    // lossless.
    if (base + blob_length > 0xFFFFFFFFu) throw FatalError(std::string(name) + ": database larger than 4 GiB");
    for (uint32_t i = 0; i < list.count; ++i) {
      RecordEntry& e = list.entries[i];
      // With base 104, a record at blob offset 10 gets file offset 114.
      e.localChunkID = static_cast<uint32_t>(base + e.localChunkID);
      PutBig32(entry, e.localChunkID);
      entry[4] = e.attributes;
      entry[5] = static_cast<uint8_t>(e.uniqueID >> 16);
      entry[6] = static_cast<uint8_t>(e.uniqueID >> 8);
      entry[7] = static_cast<uint8_t>(e.uniqueID);
      entry += kRecordEntrySize;
    }
    base += blob_length;
  }

  // This span points into head's storage, so head must not be resized from here on. Moving the
  // image keeps that storage; a copy's regions would still point into the original.
  image.regions.emplace_back(image.head.data(), image.head.size());
  for (const RecordGroup& group : groups) {
    // The loop above stopped before the end entry, which therefore still holds the blob's own
    // length.
    const uint32_t blob_length = group.list->UsedLength();
    if (blob_length > 0) image.regions.emplace_back(group.blob, blob_length);
  }
  return image;
}

void StageDatabase(FileSystem& fs, std::string_view file_name, std::string_view name, std::string_view type,
                   std::span<const RecordGroup> groups) {
  const DatabaseImage image = LayoutDatabase(name, type, groups);
  const std::string reason = fs.Stage(file_name, image.regions);
  if (!reason.empty()) {
    throw FatalError("cannot write \"" + ToHostPath(file_name) + "\": " + reason +
                     " (the older databases are left as they were)");
  }
}

void CommitDatabases(FileSystem& fs) {
  const std::string reason = fs.CommitStaged();
  if (!reason.empty()) {
    throw FatalError("cannot put the new databases in place: " + reason +
                     " (the older databases are left as they were)");
  }
}

void WriteDatabase(FileSystem& fs, std::string_view file_name, std::string_view name, std::string_view type,
                   std::span<const RecordGroup> groups) {
  StageDatabase(fs, file_name, name, type, groups);
  CommitDatabases(fs);
}

}  // namespace tarnpak
