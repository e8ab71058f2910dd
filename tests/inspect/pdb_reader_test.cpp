/*
 * Checks that Palm database files built in memory parse into a header, entries and record bytes,
 * and that Palm dates print correctly. The failure tests take a good file from MakeSnx and cut it
 * short or overwrite one offset. A header or list that does not fit makes ParseDatabase return
 * false, while a bad record offset leaves it true and adds to layout_faults.
 */
#include "inspect/pdb_reader.h"

#include <gtest/gtest.h>

#include "inspect/fixtures.h"
#include "inspect/info_listing.h"

namespace tarnpak::inspect {
namespace {

using testing::Bytes;

TEST(PdbReaderTest, ReadsWhatTheWriterWrote) {
  const Bytes file = testing::MakeSnx({{1, 2, 3, 4}, {}}, {{5, 6}});
  Database database;
  std::string error;
  ASSERT_TRUE(ParseDatabase(file, database, error)) << error;
  EXPECT_STREQ(database.header.name, "PalmTARN snx File");
  EXPECT_TRUE(database.header.name_terminated);
  EXPECT_STREQ(database.header.type, "aSNX");
  EXPECT_STREQ(database.header.creator, "TarN");
  EXPECT_EQ(database.header.creationDate, 0xAF000000u);
  EXPECT_EQ(database.header.numRecords, 3);
  EXPECT_TRUE(database.layout_faults.empty());
  ASSERT_EQ(database.records.size(), 3u);
  // The list runs from byte 78 to 102 and two more bytes precede the data, so the first record
  // starts at 104.
  const uint32_t data = 80 + 3 * 8;
  EXPECT_EQ(database.records[0].entry.localChunkID, data);
  EXPECT_EQ(database.records[0].data.size(), 4u);
  EXPECT_EQ(database.records[0].data[3], 4);
  EXPECT_EQ(database.records[1].entry.localChunkID, data + 4);  // an empty record
  EXPECT_TRUE(database.records[1].placed);
  EXPECT_TRUE(database.records[1].data.empty());
  EXPECT_EQ(database.records[2].entry.uniqueID, 0x34F400u);
  EXPECT_EQ(database.records[2].data.size(), 2u);
  // No later entry bounds the last record, so it must run to the end of the file: 108 + 2 = 110.
  EXPECT_EQ(database.records[2].end, file.size());
}

TEST(PdbReaderTest, RefusesFilesWhoseHeaderOrListDoesNotFit) {
  Database database;
  std::string error;
  const Bytes short_file(77, 0);
  EXPECT_FALSE(ParseDatabase(short_file, database, error));
  EXPECT_EQ(error, "77 bytes are too short for the 78-byte database header");

  Bytes file = testing::MakeSnx({{1, 2}}, {});
  file.resize(78 + 4);  // the header promises one 8-byte entry
  EXPECT_FALSE(ParseDatabase(file, database, error));
  EXPECT_EQ(error,
            "the header announces 1 records, whose list would end at byte 86, past the end of the file (82 bytes)");
}

TEST(PdbReaderTest, ReportsOffsetsThatDoNotFitAndLeavesThoseRecordsUnplaced) {
  struct Case {
    uint32_t record;
    uint32_t offset;
    const char* fault;
  };
  // Three records of 2 bytes from offset 104; the file is 110 bytes long.
  const Case cases[] = {
      {1, 111, "record 1 starts at 111, past the end of the file (110 bytes)"},
      {0, 90, "record 0 starts at 90, inside the header and record list (which end at 102)"},
      {2, 105, "record 2 starts at 105, before record 1 (at 106)"},
  };
  for (const Case& c : cases) {
    Bytes file = testing::MakeSnx({{1, 2}, {3, 4}, {5, 6}}, {});
    ASSERT_EQ(file.size(), 110u);
    testing::PutBig32(file, 78 + 8 * c.record, c.offset);
    Database database;
    std::string error;
    ASSERT_TRUE(ParseDatabase(file, database, error));
    // In the first case record 2 stays at 108, below the 111 given to record 1, yet one fault is
    // expected: a refused offset must not become the lower bound for the next record.
    ASSERT_EQ(database.layout_faults.size(), 1u) << c.fault;
    EXPECT_EQ(database.layout_faults[0], c.fault);
    EXPECT_FALSE(database.records[c.record].placed) << c.fault;
    EXPECT_TRUE(database.records[c.record].data.empty()) << c.fault;
  }
}

TEST(PdbReaderTest, ShowsPalmDatesAsCalendarDates) {
  EXPECT_EQ(PalmDate(0xAF000000), "1997-01-13 15:06:40");
  EXPECT_EQ(PalmDate(0), "1904-01-01 00:00:00");
  EXPECT_EQ(PalmDate(0xB4E20DFF), "2000-02-29 23:59:59");
  // The count of seconds since 1904 is unsigned: the largest value is 49710 days and 23295
  // seconds, hence 06:28:15.
  EXPECT_EQ(PalmDate(0xFFFFFFFF), "2040-02-06 06:28:15");
}

}  // namespace
}  // namespace tarnpak::inspect
