/*
 * Writes record lists to a database in a fake file system and compares the resulting bytes with a
 * layout worked out by hand. AddRecords fills a list and its data blob together, Write passes the
 * groups to WriteDatabase and returns the stored file, and Big32 reads offsets and IDs back out.
 * The cases go from no records at all to 416 of them, and the last one covers a write that fails.
 */
#include "pdb/palm_database.h"

#include <gtest/gtest.h>

#include "platform/fatal_error.h"
#include "support/fake_io.h"

namespace tarnpak {
namespace {

using testing::Bytes;
using testing::FakeFileSystem;

// Widening each byte to uint32_t before the shift keeps a high byte of 0x80 or more out of the
// sign bit of an int.
uint32_t Big32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Fills `list` with records of the given lengths over `blob`.
void AddRecords(RecordList& list, Bytes& blob, std::initializer_list<uint32_t> lengths) {
  // A list carries one entry more than its count, marking where the last record ends, so a
  // record's length is the next entry's offset minus its own. Lengths 6, 0, 4 give entries 0, 6,
  // 6, 10. Offsets are relative to the blob, and a repeated call carries on from the present end.
  for (uint32_t length : lengths) {
    list.entries[list.count].localChunkID = static_cast<uint32_t>(blob.size());
    for (uint32_t i = 0; i < length; ++i) blob.push_back(static_cast<uint8_t>(list.count * 16 + i));
    ++list.count;
    list.entries[list.count].localChunkID = static_cast<uint32_t>(blob.size());
  }
}

Bytes Write(std::span<const RecordGroup> groups, const char* name = "PalmTARN snx File", const char* type = "aSNX") {
  FakeFileSystem fs;
  WriteDatabase(fs, "out.pdb", name, type, groups);
  return fs.files.at("out.pdb");
}

// Without entries the file is the 78-byte header and the 2-byte gap. No data is read, so the group
// may carry a null pointer.
TEST(PalmDatabaseTest, EmptyListsGiveTheBareHeader) {
  RecordList images;
  InitRecordList(images, 512, kRecordIdBase);
  const RecordGroup group{&images, nullptr};
  const Bytes file = Write({&group, 1}, "PalmTARN c18 File", "aC18");
  ASSERT_EQ(file.size(), 80u);
  Bytes expected(80, 0);
  const std::string name = "PalmTARN c18 File";
  std::copy(name.begin(), name.end(), expected.begin());
  // Bytes 36 and 40 are the high bytes of the two date fields, each 0xAF000000; the bytes after
  // the name stay zero.
  expected[36] = 0xAF;
  expected[40] = 0xAF;
  std::copy_n("aC18TarN", 8, expected.begin() + 60);
  EXPECT_EQ(file, expected);
}

TEST(PalmDatabaseTest, OneEmptyBankGivesTheEightyEightByteFile) {
  RecordList scripts, banks;
  InitRecordList(scripts, 256, kRecordIdBase);
  InitRecordList(banks, 32, kBankIdBase);
  banks.count = 1;  // one empty bank, from 0 to 0
  const RecordGroup groups[] = {{&scripts, nullptr}, {&banks, nullptr}};
  const Bytes file = Write(groups);
  // 78 header bytes, one 8-byte entry and the 2-byte gap make 88. The empty bank starts right
  // there, so its offset 0x58 equals the file size, and the empty script group adds nothing.
  ASSERT_EQ(file.size(), 88u);
  EXPECT_EQ(file[76], 0x00);
  EXPECT_EQ(file[77], 0x01);
  const Bytes entry(file.begin() + 78, file.begin() + 86);
  EXPECT_EQ(entry, (Bytes{0x00, 0x00, 0x00, 0x58, 0x00, 0x34, 0xF4, 0x00}));
  EXPECT_EQ(file[86], 0);
  EXPECT_EQ(file[87], 0);
}

TEST(PalmDatabaseTest, GroupsLayOutBackToBackWithFileOffsets) {
  RecordList scripts, banks;
  InitRecordList(scripts, 256, kRecordIdBase);
  InitRecordList(banks, 32, kBankIdBase);
  Bytes script_blob, string_blob;
  AddRecords(scripts, script_blob, {6, 0, 4});  // an empty record in the middle
  AddRecords(banks, string_blob, {8, 0});       // an empty last record
  const RecordGroup groups[] = {{&scripts, script_blob.data()}, {&banks, string_blob.data()}};
  const Bytes file = Write(groups);

  // Five entries put the data at 120. Bank offsets start again at 0 in their own blob, so the
  // writer must add the 10 bytes of scripts: the first bank lands at 130 and the empty last one at
  // 138, the end of the file.
  const size_t data = 80 + 8 * 5;
  ASSERT_EQ(file.size(), data + 10 + 8);
  EXPECT_EQ(file[77], 5);
  const uint32_t expected_offsets[] = {data, data + 6, data + 6, data + 10, data + 18};
  // Numbering starts afresh from each group's own base, while the offsets run on across the
  // groups.
  const uint32_t expected_ids[] = {0x34F300, 0x34F301, 0x34F302, 0x34F400, 0x34F401};
  for (size_t i = 0; i < 5; ++i) {
    // The mask further down drops the attribute byte, which shares a 4-byte word with the 24-bit
    // ID.
    EXPECT_EQ(Big32(file, 78 + 8 * i), expected_offsets[i]) << i;
    EXPECT_EQ(file[78 + 8 * i + 4], 0) << i;
    EXPECT_EQ(Big32(file, 78 + 8 * i + 4) & 0xFFFFFF, expected_ids[i]) << i;
  }
  // The end entries never reach the file: the gap follows the fifth entry.
  EXPECT_EQ(file[78 + 40], 0);
  EXPECT_EQ(file[79 + 40], 0);
  EXPECT_TRUE(std::equal(script_blob.begin(), script_blob.end(), file.begin() + data));
  EXPECT_TRUE(std::equal(string_blob.begin(), string_blob.end(), file.begin() + data + 10));
}

TEST(PalmDatabaseTest, UniqueIdsRunOnPastTheScriptRange) {
  RecordList images;
  InitRecordList(images, 512, kRecordIdBase);
  Bytes blob;
  for (int i = 0; i < 416; ++i) AddRecords(images, blob, {2});
  const RecordGroup group{&images, blob.data()};
  const Bytes file = Write({&group, 1}, "PalmTARN c18 File", "aC18");
  EXPECT_EQ(file[76], 0x01);
  EXPECT_EQ(file[77], 0xA0);
  // 78 + 416 * 8 + 2 = 3408 is where the data starts, and 416 records of 2 bytes add the 832 in
  // the size check below.
  EXPECT_EQ(Big32(file, 78), 3408u);
  EXPECT_EQ(Big32(file, 78 + 8 * 255 + 4) & 0xFFFFFF, 0x34F3FFu);
  // Record 256 gets 0x34F300 + 256 = 0x34F400, the value at which bank IDs start in the other kind
  // of file; the count simply carries into the next byte.
  EXPECT_EQ(Big32(file, 78 + 8 * 256 + 4) & 0xFFFFFF, 0x34F400u);
  EXPECT_EQ(file.size(), 3408u + 832u);
}

TEST(PalmDatabaseTest, AFailedReplaceNamesTheFileAndReason) {
  RecordList images;
  InitRecordList(images, 512, kRecordIdBase);
  const RecordGroup group{&images, nullptr};
  FakeFileSystem fs;
  fs.files["c18.pdb"] = testing::ToBytes("older");
  fs.fail_replace_of = "c18.pdb";
  // The error must carry both the file name and the system's reason, and the earlier content must
  // still be there afterwards.
  try {
    WriteDatabase(fs, "c18.pdb", "PalmTARN c18 File", "aC18", {&group, 1});
    FAIL() << "expected a FatalError";
  } catch (const FatalError& error) {
    EXPECT_NE(std::string(error.what()).find("c18.pdb"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("No space left"), std::string::npos);
  }
  EXPECT_EQ(fs.files.at("c18.pdb"), testing::ToBytes("older"));
}

}  // namespace
}  // namespace tarnpak
