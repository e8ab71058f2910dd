/*
 * Checks that two databases are compared by what they show rather than by their bytes. Each test
 * stores its databases under names in run.fs.files, runs diff on them and compares the report.
 * Scripts are compared by their listings, strings by their text and pictures by their pixels; the
 * exit code is 1 when something differs and 0 with "no differences" otherwise.
 */
#include "inspect/database_diff.h"

#include <gtest/gtest.h>

#include "inspect/run_tool.h"

namespace tarnpak::inspect {
namespace {

using testing::Bytes;

TEST(DatabaseDiffTest, NamesChangedRemovedAndAddedScriptsAndStrings) {
  testing::InspectRun run;
  run.fs.files["old.pdb"] = testing::SampleSnx();
  // The message at 0x000002 now reads "Z"; A_D11 is gone.
  run.fs.files["new.pdb"] = testing::MakeSnx({testing::SampleScripts()[0]}, {testing::MakeBank({"A", "Z"})});
  EXPECT_EQ(run.Run({"diff", "old.pdb", "new.pdb"}), 1) << run.console.err;
  // A_D10 has the same bytes in both files; it counts as changed because its StringRef 0x000002
  // now leads to other text. Only the first differing instruction is shown, though the list at
  // 0008 uses the same string.
  EXPECT_EQ(run.console.out, "changed script A_D10 (record 0), first at instruction 0:\n"
                             "  - 0000  op 21   msg \"\xE9\x83\x81\xE6\x9C\xAA\xE3\x80\x8C\xE3\x81\x82\xE3\x80\x8D\"\n"
                             "  + 0000  op 21   msg \"Z\"\n"
                             "removed script A_D11 (record 1)\n"
                             "removed string \"\xE9\x83\x81\xE6\x9C\xAA\xE3\x80\x8C\xE3\x81\x82\xE3\x80\x8D\"\n"
                             "added string \"Z\"\n"
                             "1 changed, 0 added, 1 removed; strings: 1 added, 1 removed\n");

  // The same texts in other places: the StringRefs move, the listings do not.
  run.fs.files["moved.pdb"] =
      testing::MakeSnx({Bytes{21, 0x00, 0x00, 0x00, 22, 0x00}}, {testing::MakeBank({"B", "A"})});
  // Both scripts print "B", which is at 2 in this bank and at 0 in the one of moved.pdb.
  run.fs.files["first.pdb"] =
      testing::MakeSnx({Bytes{21, 0x00, 0x00, 0x02, 22, 0x00}}, {testing::MakeBank({"A", "B"})});
  EXPECT_EQ(run.Run({"diff", "first.pdb", "moved.pdb"}), 0);
  EXPECT_EQ(run.console.out, "no differences\n");
  EXPECT_EQ(run.Run({"diff", "first.pdb", "old.pdb"}), 1);
}

TEST(DatabaseDiffTest, CountsTheChangedPixelsOfEachPicture) {
  std::vector<Bytes> pictures = testing::SamplePictures();
  testing::InspectRun run;
  run.fs.files["old.pdb"] = testing::MakeC18(pictures);
  Bytes packed = testing::NibbleRampPacked();
  // 0x01 becomes 0x10, so both nibbles change; at 100, 0x89 becomes 0x88 and only the low one
  // does.
  packed[0] ^= 0x11;    // two pixels
  packed[100] ^= 0x01;  // one more
  pictures[0] = testing::LiteralRecord(packed);
  // 4000 packed bytes are 8000 pixels; with unequal sizes the report gives both totals instead of
  // a number of changed pixels.
  pictures[1] = testing::UniformRecord(0x00, 4000);
  pictures.pop_back();
  run.fs.files["new.pdb"] = testing::MakeC18(pictures);
  EXPECT_EQ(run.Run({"diff", "old.pdb", "new.pdb"}), 1) << run.console.err;
  EXPECT_EQ(run.console.out, "changed picture CGDP01 (record 0): 3 of 19200 pixels\n"
                             "changed picture CGFA01 (record 1): 19200 -> 8000 pixels\n"
                             "removed picture A (record 43)\n"
                             "2 changed, 0 added, 1 removed; strings: 0 added, 0 removed\n");
  EXPECT_EQ(run.Run({"diff", "new.pdb", "new.pdb"}), 0);
  EXPECT_EQ(run.console.out, "no differences\n");
}

}  // namespace
}  // namespace tarnpak::inspect
