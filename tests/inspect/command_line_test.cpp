/*
 * Runs the inspector's command line in memory and compares exit codes, standard output and
 * standard error with expected text. A test builds database bytes with the fixtures, stores them
 * by name in run.fs.files, calls Run with the arguments and then reads run.console. Several tests
 * call Run repeatedly on one InspectRun, and their exact comparisons hold only while the console
 * shows the latest call alone. Help goes to standard output, while a refused command line puts its
 * problem and the usage text on standard error.
 */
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
    // The list only refers to an array of pointers, which lives as long as cases does. Take a Case
    // by reference; a copy kept after cases is gone would dangle.
    std::initializer_list<const char*> args;
    const char* problem;
  };
  // The two --width rows get different messages: 0 is a number below the allowed range, while in
  // the last row nothing follows the option.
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
    // Pins the problem and the blank line after it but not the usage text itself, which can grow
    // without touching the cases.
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
  // Each entry is searched for on its own, so other lines may stand between the header lines; the
  // table is a single entry of joined literals, so its rows must follow one another. Its first
  // offset is 78 bytes of header + 3 x 8 of entries + 2 = 104, and 104 + 48 + 6 + 8 gives the 166
  // bytes of the file. The date counts seconds from 1904: 0xaf000000 is 2936012800, and less the
  // 2082844800 up to 1970 it leaves 853168000, the time shown.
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
  // The last of the 44 records has index 43, hence 0x34f300 + 0x2b.
  EXPECT_NE(run.console.out.find("  0x34f32b  0x00  picture A, 160 x 120\n"), std::string::npos);
  std::vector<testing::Bytes> pictures = testing::SamplePictures();
  // 100 packed bytes hold 200 pixels at two to a byte, not the 19200 of 160 x 120, so the standard
  // size cannot be assumed.
  pictures[1] = testing::UniformRecord(0x11, 100);
  // Control byte 0x05 announces six literal bytes and only one follows, so the record ends inside
  // its block.
  pictures[2] = {0x05, 0x11};
  run.fs.files["c18.pdb"] = testing::MakeC18(pictures);
  // Neither picture changes the exit code: info reports the trouble in the record's row and still
  // returns 0, unlike the malformed record list in the next test, which gives 1.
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
  // Record entries take 8 bytes each after the 78-byte header and start with the big-endian
  // offset, so byte 86 begins the offset of entry 1.
  testing::PutBig32(broken, 78 + 8, 5000);  // record 1 past the end
  run.fs.files["snx.pdb"] = broken;
  run.fs.files["short.pdb"] = testing::Bytes(10, 0);

  EXPECT_EQ(run.Run({"scripts", "snx.pdb"}), 1);
  // A malformed record list must give no partial listing.
  EXPECT_EQ(run.console.out, "");
  EXPECT_EQ(run.console.err, "tarnpak-inspect: snx.pdb: record 1 starts at 5000, past the end of the file (166 bytes)\n"
                             "tarnpak-inspect: snx.pdb: the record list is malformed; 'info' and 'check' show more\n");
  // info still shows what it can, and the fault.
  EXPECT_EQ(run.Run({"info", "snx.pdb"}), 1);
  // The length column shows a dash, as an offset past the end leaves no length to give.
  EXPECT_NE(run.console.out.find("    1     5000        -  0x34f301"), std::string::npos) << run.console.out;
  EXPECT_NE(run.console.out.find("fault: record 1 starts at 5000"), std::string::npos);

  EXPECT_EQ(run.Run({"strings", "short.pdb"}), 1);
  EXPECT_EQ(run.console.err,
            "tarnpak-inspect: short.pdb: not a readable database: 10 bytes are too short for the 78-byte database "
            "header\n");
  // This file is well formed and only its type is wrong for the command; the sheet call below
  // tries the opposite mix-up.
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

namespace tarnpak::inspect {
namespace {

// Misuse of every kind: each gives its exit code and says plainly what was
// wrong, with no claim that anything was done.
TEST(InspectMainTest, MisuseGivesItsExitCodeAndItsMessage) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> args;
    const char* fail_write;  // a file whose writing fails, or nullptr
    // 2 marks a command that was refused and 1 a command that failed on its files or option
    // values. diff uses 1 for differences found, so its failure to compare is a 2 as well. The
    // empty pair gives 0, as an incomplete conversion only warns.
    int exit_code;
    const char* out;  // the whole of standard output
    const char* err;  // how standard error starts
  };
  // Paths are given and stored with backslashes, while messages print them with forward slashes.
  // The unwritable picture is CGFA01, the second record, so CGDP01 is the one counted as written
  // before it.
  const Case cases[] = {
      {"swapped pair",
       {"check", "c18.pdb", "snx.pdb"},
       nullptr,
       1,
       "the files are swapped: c18.pdb is the picture database (type \"aC18\") and snx.pdb the script database "
       "(type \"aSNX\"); give the script database first\n",
       ""},
      {"two script databases",
       {"check", "snx.pdb", "snx.pdb"},
       nullptr,
       1,
       "snx.pdb is a script database (type \"aSNX\"), where the picture database belongs\n",
       ""},
      {"empty pair",
       {"check", "empty\\snx.pdb", "empty\\c18.pdb"},
       nullptr,
       0,
       "warning: empty/snx.pdb: the conversion is incomplete: 0 of the 162 scripts of the catalogue\n"
       "warning: empty/c18.pdb: the conversion is incomplete: 0 of the 416 pictures of the catalogue\n"
       "sound: empty/snx.pdb (1 record), empty/c18.pdb (0 records), 2 warnings\n",
       ""},
      {"unwritable sheet",
       {"sheet", "c18.pdb", "no\\x.png"},
       "no\\x.png",
       1,
       "",
       "tarnpak-inspect: cannot write no/x.png: No space left on device\n"},
      {"unwritable picture",
       {"pictures", "c18.pdb", "out"},
       "out\\CGFA01.png",
       1,
       "",
       "tarnpak-inspect: cannot write out/CGFA01.png: No space left on device (1 written before it)\n"},
      {"unwritable record",
       {"extract", "snx.pdb", "out", "1"},
       "out\\0001_A_D11.bin",
       1,
       "",
       "tarnpak-inspect: cannot write out/0001_A_D11.bin: No space left on device\n"},
      {"--width on scripts",
       {"--width", "5", "scripts", "snx.pdb"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: --width does not apply to scripts\n\nusage:"},
      {"--raw on pictures",
       {"pictures", "--raw", "c18.pdb", "out"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: --raw does not apply to pictures\n\nusage:"},
      {"--json on dump",
       {"dump", "snx.pdb", "--json"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: --json does not apply to dump\n\nusage:"},
      {"--tree on check",
       {"--tree", "t", "check", "snx.pdb", "c18.pdb"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: --tree does not apply to check\n\nusage:"},
      {"--size on report",
       {"--size", "A=4x4", "report", "snx.pdb", "c18.pdb", "out"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: --size does not apply to report\n\nusage:"},
      {"--raw with --json",
       {"--raw", "--json", "strings", "snx.pdb"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: --raw does not apply with --json, whose texts carry their stored bytes as well\n\nusage:"},
      {"bad --size",
       {"--size", "A=4", "info", "c18.pdb"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: --size needs RECORD=WxH, with a width and a height from 1 to 32767\n\nusage:"},
      {"--tree on a script database",
       {"info", "--tree", "t", "snx.pdb"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: snx.pdb: --tree, --size and --width apply to picture databases only\n"},
      {"--size of no picture",
       {"--size", "NOSUCH=4x4", "info", "c18.pdb"},
       nullptr,
       1,
       "",
       "tarnpak-inspect: c18.pdb: --size NOSUCH=4x4: no picture named NOSUCH in the catalogue\n"},
      {"--tree that is no tree",
       {"--tree", "nowhere", "pictures", "c18.pdb", "out"},
       nullptr,
       1,
       "",
       "tarnpak-inspect: --tree nowhere: no such directory\n"},
      {"diff of two kinds",
       {"diff", "snx.pdb", "c18.pdb"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: snx.pdb (type \"aSNX\") and c18.pdb (type \"aC18\") are not databases of one kind\n"},
      {"diff of a missing file",
       {"diff", "snx.pdb", "none.pdb"},
       nullptr,
       2,
       "",
       "tarnpak-inspect: none.pdb: cannot open the file\n"},
  };
  for (const Case& c : cases) {
    // A fresh run for each case keeps a failing write, or a file written by one case, out of the
    // next.
    testing::InspectRun run;
    run.fs.files["snx.pdb"] = testing::SampleSnx();
    run.fs.files["c18.pdb"] = testing::SampleC18();
    // What a conversion writes when the first script and picture are missing.
    run.fs.files["empty\\snx.pdb"] = testing::MakeSnx({}, {testing::MakeBank({})});
    // The empty bank is still a record, so the expected summary counts 1 record in snx.pdb and 0
    // in c18.pdb.
    run.fs.files["empty\\c18.pdb"] = testing::MakeC18({});
    if (c.fail_write != nullptr) run.fs.fail_replace_of = c.fail_write;
    EXPECT_EQ(run.Run(c.args), c.exit_code) << c.what;
    EXPECT_EQ(run.console.out, c.out) << c.what;
    EXPECT_TRUE(run.console.err.starts_with(c.err)) << c.what << ":\n" << run.console.err;
    if (c.fail_write != nullptr) {
      // A failed write must leave no file under the target name.
      EXPECT_FALSE(run.fs.files.contains(c.fail_write)) << c.what;
    }
  }
}

}  // namespace
}  // namespace tarnpak::inspect
