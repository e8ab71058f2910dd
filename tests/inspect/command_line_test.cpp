#include "inspect/command_line.h"

#include <gtest/gtest.h>

#include "inspect/run_tool.h"

namespace tarnpak::inspect {
namespace {

TEST(InspectMainTest, AnswersHelpAndRefusesBadCommandLines) {
  testing::InspectRun run;
  EXPECT_EQ(run.Run({"--help"}), 0);
  EXPECT_TRUE(run.console.out.starts_with("usage: tarnpak-inspect")) << run.console.out;
  EXPECT_NE(run.console.out.find("  check snx.pdb c18.pdb"), std::string::npos);

  struct Case {
    std::initializer_list<const char*> args;
    const char* problem;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"list", "snx.pdb"}, "unknown command list"},
      {{"info"}, "wrong number of arguments for info"},
      {{"check", "snx.pdb"}, "wrong number of arguments for check"},
      {{"--colour", "info", "a.pdb"}, "unknown option --colour"},
      {{"--width", "0", "sheet", "c18.pdb", "x.png"}, "--width needs a whole number of pixels from 1 to 32767"},
      {{"sheet", "c18.pdb", "x.png", "--width"}, "--width needs a number"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run.Run(c.args), 2) << c.problem;
    EXPECT_TRUE(run.console.err.starts_with("tarnpak-inspect: " + std::string(c.problem) + "\n\nusage:"))
        << run.console.err;
  }
}

TEST(InspectMainTest, InfoDecodesTheHeaderAndNamesEachRecord) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  run.fs.files["c18.pdb"] = testing::SampleC18();
  EXPECT_EQ(run.Run({"info", "snx.pdb"}), 0);
  const std::string& out = run.console.out;
  for (const char* line : {
           "file                 snx.pdb (166 bytes)\n",
           "name                 \"PalmTARN snx File\"\n",
           "creationDate         1997-01-13 15:06:40 (0xaf000000)\n",
           "lastBackupDate       not set (0)\n",
           "type                 \"aSNX\"\n",
           "numRecords           3\n",
           "index  offset   length  uniqueID  attr  content\n"
           "    0      104       48  0x34f300  0x00  script A_D10\n"
           "    1      152        6  0x34f301  0x00  script A_D11\n"
           "    2      158        8  0x34f400  0x00  string bank 0\n",
           "2 scripts, 1 string bank\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  }
  EXPECT_EQ(run.Run({"info", "c18.pdb"}), 0);
  EXPECT_NE(run.console.out.find("  0x34f300  0x00  picture CGDP01 (masked), 160 x 120\n"), std::string::npos);
  EXPECT_NE(run.console.out.find("  0x34f32b  0x00  picture A, 160 x 120\n"), std::string::npos);
  std::vector<testing::Bytes> pictures = testing::SamplePictures();
  pictures[1] = testing::UniformRecord(0x11, 100);
  pictures[2] = {0x05, 0x11};
  run.fs.files["c18.pdb"] = testing::MakeC18(pictures);
  EXPECT_EQ(run.Run({"info", "c18.pdb"}), 0);
  EXPECT_NE(run.console.out.find("  picture CGFA01 (masked), 100 packed bytes, size unknown: not 160 x 120; size it "
                                 "with --tree, --size or --width\n"),
            std::string::npos)
      << run.console.out;
  EXPECT_NE(run.console.out.find("  picture CGFA02 (masked), does not decode: "), std::string::npos);
}

TEST(InspectMainTest, NamesTheFileAndTheProblemOfAMalformedDatabase) {
  testing::InspectRun run;
  testing::Bytes broken = testing::SampleSnx();
  testing::PutBig32(broken, 78 + 8, 5000);  // record 1 past the end
  run.fs.files["snx.pdb"] = broken;
  run.fs.files["short.pdb"] = testing::Bytes(10, 0);

  EXPECT_EQ(run.Run({"scripts", "snx.pdb"}), 1);
  EXPECT_EQ(run.console.out, "");
  EXPECT_EQ(run.console.err,
            "tarnpak-inspect: snx.pdb: record 1 starts at 5000, past the end of the file (166 bytes)\n"
            "tarnpak-inspect: snx.pdb: the record list is malformed; 'info' and 'check' show more\n");
  // info still shows what it can, and the fault.
  EXPECT_EQ(run.Run({"info", "snx.pdb"}), 1);
  EXPECT_NE(run.console.out.find("    1     5000        -  0x34f301"), std::string::npos) << run.console.out;
  EXPECT_NE(run.console.out.find("fault: record 1 starts at 5000"), std::string::npos);

  EXPECT_EQ(run.Run({"strings", "short.pdb"}), 1);
  EXPECT_EQ(run.console.err,
            "tarnpak-inspect: short.pdb: not a readable database: 10 bytes are too short for the 78-byte database "
            "header\n");
  run.fs.files["c18.pdb"] = testing::SampleC18();
  EXPECT_EQ(run.Run({"scripts", "c18.pdb"}), 1);
  EXPECT_EQ(run.console.err,
            "tarnpak-inspect: c18.pdb: the database's type is \"aC18\", not \"aSNX\" (scripts and strings)\n");
  EXPECT_EQ(run.Run({"sheet", "snx.pdb", "x.png"}), 1);
  EXPECT_TRUE(run.console.err.ends_with("not \"aC18\" (pictures)\n")) << run.console.err;
  EXPECT_EQ(run.Run({"sheet", "missing.pdb", "x.png"}), 1);
  EXPECT_EQ(run.console.err, "tarnpak-inspect: missing.pdb: cannot open the file\n");
}

}  // namespace
}  // namespace tarnpak::inspect
