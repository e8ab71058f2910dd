/*
 * Checks the hex dump layout on its own, then runs the dump and extract commands on sample
 * databases held in a fake file system. Both commands take records by index or by name, and take
 * all of them when none is named.
 */
#include "inspect/record_dump.h"

#include <gtest/gtest.h>

#include "inspect/run_tool.h"

namespace tarnpak::inspect {
namespace {

using testing::Bytes;

TEST(RecordDumpTest, HexDumpHasTheClassicLayout) {
  // The explicit length keeps the zero bytes, at which a plain literal would end: 17 characters
  // and 3 zeros make one full row and a row of 4.
  const std::string_view text("PalmTARN snx File\0\0\0", 20);
  std::string out;
  AppendHexDump(out, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 0);
  // Byte for byte what `hexdump -C` prints for these bytes, but its closing
  // offset line.
  EXPECT_EQ(out, "00000000  50 61 6c 6d 54 41 52 4e  20 73 6e 78 20 46 69 6c  |PalmTARN snx Fil|\n"
                 "00000010  65 00 00 00                                       |e...|\n");
}

TEST(RecordDumpTest, DumpsTheChosenRecordsAfterTheListing) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  ASSERT_EQ(run.Run({"dump", "snx.pdb", "2", "A_D11"}), 0) << run.console.err;
  // This is a reference, so the second Run below changes what it shows; checks on the first dump
  // must come before it.
  const std::string& out = run.console.out;
  EXPECT_TRUE(out.starts_with("file                 snx.pdb (166 bytes)\n")) << out;
  // The bank: "A", then phrase 0x11, あ, phrase 0x1C, and the pad byte.
  const size_t bank = out.find("\nrecord 2, string bank 0, at 158, 8 bytes\n"
                               "00000000  41 00 11 82 a0 1c 00 ee                           |A.......|\n");
  // Record 0 takes 48 bytes from 104, so this one starts at 152 and the bank at 152 + 6 = 158.
  const size_t script = out.find("\nrecord 1, script A_D11, at 152, 6 bytes\n"
                                 "00000000  15 00 00 01 16 00                                 |......|\n");
  // Both must be found before the order is compared, since a missing script would give npos and
  // pass as the later one.
  EXPECT_NE(bank, std::string::npos) << out;
  EXPECT_NE(script, std::string::npos) << out;
  EXPECT_LT(bank, script);  // in the order chosen
  EXPECT_EQ(out.find("record 0, "), std::string::npos);

  // Every record by default.
  ASSERT_EQ(run.Run({"dump", "snx.pdb"}), 0);
  for (const char* title : {"\nrecord 0, script A_D10, at 104, 48 bytes\n", "\nrecord 1, ", "\nrecord 2, "}) {
    EXPECT_NE(run.console.out.find(title), std::string::npos) << title;
  }
}

TEST(RecordDumpTest, ExtractWritesEachRecordsBytesNamedByIndexAndName) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  run.fs.files["c18.pdb"] = testing::SampleC18();
  ASSERT_EQ(run.Run({"extract", "snx.pdb", "out"}), 0) << run.console.err;
  EXPECT_EQ(run.console.out, "3 records written to out\n");
  const std::vector<Bytes> scripts = testing::SampleScripts();
  EXPECT_EQ(run.fs.files.at("out\\0000_A_D10.bin"), scripts[0]);
  EXPECT_EQ(run.fs.files.at("out\\0001_A_D11.bin"), scripts[1]);
  EXPECT_EQ(run.fs.files.at("out\\0002_bank0.bin"), testing::MakeBank(testing::SampleStrings()));

  // "A" is matched as a name and "0" as an index; the file names carry the index padded to four
  // digits, so A becomes 0043_A.
  ASSERT_EQ(run.Run({"extract", "c18.pdb", "pics", "A", "0"}), 0) << run.console.err;
  EXPECT_EQ(run.console.out, "2 records written to pics\n");
  EXPECT_EQ(run.fs.files.at("pics\\0043_A.bin"), testing::SamplePictures()[43]);
  EXPECT_TRUE(run.fs.files.contains("pics\\0000_CGDP01.bin"));

  // Indexes start at 0, so with 44 records 43 is the last and 44 is the first to be refused.
  EXPECT_EQ(run.Run({"extract", "c18.pdb", "pics", "44"}), 1);
  EXPECT_EQ(run.console.err, "tarnpak-inspect: c18.pdb: there is no record 44; the file holds 44 records\n");
}

}  // namespace
}  // namespace tarnpak::inspect
