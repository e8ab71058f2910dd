/*
 * Runs the inspect command line against a fake file system and compares the printed listings of
 * scripts and strings with expected text. A test puts database bytes into an InspectRun, calls Run
 * with the arguments, then reads the exit code and the captured output. The sample database serves
 * for the full listing and for the choice of single scripts, while hand-made records show how
 * operands that do not resolve are printed.
 */
#include "inspect/script_listing.h"

#include <gtest/gtest.h>

#include "inspect/run_tool.h"

namespace tarnpak::inspect {
namespace {

using testing::Bytes;

// Each offset follows from the length of the instruction before it: op 21 takes 4 bytes, so the
// next one starts at 0004. Script 1 fills 48 bytes, 0x0000 to 0x002f, and its last byte could be
// op 22 or padding, hence the note in brackets. In script 2, msg 0x000001 points at the NUL that
// ends "A" and so reads as an empty string.
constexpr char kSampleListing[] =
    "script 1 A_D10 (record 0, 48 bytes)\n"
    "  0000  op 21   msg 0x000002 \"\xE9\x83\x81\xE6\x9C\xAA\xE3\x80\x8C\xE3\x81\x82\xE3\x80\x8D\"\n"  // 郁未「あ」
    "  0004  op 21   msg 0x800000 bracketed \"A\"\n"
    "  0008  op 23   word 5  list [0x000000 \"A\", 0x000002 "
    "\"\xE9\x83\x81\xE6\x9C\xAA\xE3\x80\x8C\xE3\x81\x82\xE3\x80\x8D\"]\n"
    "  0012  op 16   jump 0x002f\n"
    "  0015  op 24   script 128 INIT\n"
    "  0018  op 40   image 90 C_EM\n"
    "  001b  op 42   mask-image 3 CGFA02\n"
    "  001d  op 61   byte 7  s-image 38 SG001\n"
    "  0020  op 3    word 4660  expr(21:43981 1)\n"
    "  0028  op 47   text \"hi\"\n"
    "  002c  op 24   script 0 (unknown)\n"
    "  002f  op 22  (or the pad byte)\n"
    "script 2 A_D11 (record 1, 6 bytes)\n"
    "  0000  op 21   msg 0x000001 \"\"\n"
    "  0004  op 22\n"
    "  0005  pad byte 0x00\n";

TEST(ScriptListingTest, ListsEveryScriptWithItsOperandsDecoded) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  EXPECT_EQ(run.Run({"scripts", "snx.pdb"}), 0);
  EXPECT_EQ(run.console.out, kSampleListing);
  EXPECT_EQ(run.console.err, "");
}

TEST(ScriptListingTest, ListsOneScriptByItsCatalogueNameInRawText) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  // The name matches without regard to case. With --raw the phrase codes appear as escapes, while
  // the two bytes of あ pass through unconverted.
  EXPECT_EQ(run.Run({"--raw", "scripts", "snx.pdb", "a_d10"}), 0);
  // The stored bytes of 郁未「あ」: phrase 0x11, あ, phrase 0x1C.
  EXPECT_NE(run.console.out.find("  0000  op 21   msg 0x000002 \"\\x11\x82\xA0\\x1c\"\n"), std::string::npos)
      << run.console.out;
  EXPECT_EQ(run.console.out.find("A_D11"), std::string::npos);

  // By index, in the order given.
  EXPECT_EQ(run.Run({"scripts", "snx.pdb", "1", "0"}), 0);
  // Indexes count from 0 and script numbers from 1, so the arguments 1 and 0 must print script 2
  // first.
  EXPECT_LT(run.console.out.find("script 2 A_D11"), run.console.out.find("script 1 A_D10"));

  const struct {
    const char* choice;
    const char* problem;
  } refusals[] = {
      {"INIT", "snx.pdb: script INIT is number 128 of the catalogue, but the file holds 2 scripts"},
      {"NOSUCH", "snx.pdb: no script named NOSUCH in the catalogue"},
      {"2", "snx.pdb: record 2 is string bank 0, not a script"},
      {"3", "snx.pdb: there is no record 3; the file holds 3 records"},
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(run.Run({"scripts", "snx.pdb", refusal.choice}), 1);
    // The exact comparison needs console.err to hold the text of one run, although the loop reuses
    // the same InspectRun.
    EXPECT_EQ(run.console.err, "tarnpak-inspect: " + std::string(refusal.problem) + "\n");
  }
}

TEST(ScriptListingTest, MarksWhatDoesNotResolve) {
  // The top byte of a ref selects the bank and the low 16 bits the offset: 05 00 00 is bank 5,
  // offset 0. The record has 16 bytes, so the op 21 at 0x000e has 2 left where it needs 4.
  const Bytes script = {
      21, 0x05, 0x00, 0x00,  // 0000 a bank that does not exist
      21, 0x00, 0x00, 0x01,  // 0004 inside the string "AB"
      16, 0x00, 0x05,        // 0008 jump into the middle of an instruction
      24, 0x01, 0x00,        // 000b script 256, past the catalogue
      21, 0x00,              // 000e cut short
  };
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::MakeSnx({script}, {testing::MakeBank({"AB"})});
  EXPECT_EQ(run.Run({"scripts", "snx.pdb"}), 0);
  EXPECT_EQ(run.console.out, "script 1 A_D10 (record 0, 16 bytes)\n"
                             "  0000  op 21   msg 0x050000 <names no string bank>\n"
                             "  0004  op 21   msg 0x000001 <points inside a string, not at its start>\n"
                             "  0008  op 16   jump 0x0005 (no instruction starts there)\n"
                             "  000b  op 24   script 256 (out of range)\n"
                             "  000e  op 21   runs past the end of the record (2 bytes left)\n");
}

TEST(ScriptListingTest, ListsEveryPooledStringWithItsStringRef) {
  testing::InspectRun run;
  // Bank 1 ends in bytes that no NUL ends.
  Bytes broken = testing::MakeBank({"C"});
  broken.insert(broken.end(), {'D', 'E'});
  // In bank 0, "A" takes offsets 0 and 1, the phrase code 2 and 3, and the empty string 4; the
  // bank is padded to 6 bytes, and the pad byte is not listed as a string.
  run.fs.files["snx.pdb"] = testing::MakeSnx({{22, 22}}, {testing::MakeBank({"A", "\x1C", ""}), broken});
  EXPECT_EQ(run.Run({"strings", "snx.pdb"}), 0);
  EXPECT_EQ(run.console.out,
            "bank 0 (record 1, 6 bytes, 3 strings)\n"
            "  0x000000 \"A\"\n"
            "  0x000002 \"\xE3\x80\x8D\"\n"  // the closing bracket's phrase code
            "  0x000004 \"\"\n"
            "bank 1 (record 2, 4 bytes, 1 strings)\n"
            "  0x010000 \"C\"\n"
            "  0x010002 <2 bytes that no NUL ends>\n");
}

}  // namespace
}  // namespace tarnpak::inspect
