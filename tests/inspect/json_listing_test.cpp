/*
 * Checks the --json output of info, strings, scripts and check, and two text helpers. RunJson runs
 * a command, checks its exit code and parses standard output, and the tests look up keys in the
 * result. Array sizes are asserted before indexing because nlohmann's const operator[] does not
 * check that an element exists.
 */
#include "inspect/json_listing.h"

#include <gtest/gtest.h>

#include "inspect/run_tool.h"

namespace tarnpak::inspect {
namespace {

using nlohmann::json;

json RunJson(testing::InspectRun& run, std::initializer_list<const char*> args, int exit_code = 0) {
  EXPECT_EQ(run.Run(args), exit_code) << run.console.err;
  EXPECT_TRUE(run.console.out.ends_with("}\n"));
  return json::parse(run.console.out);  // throws, and fails the test, on anything but one document
}

TEST(JsonListingTest, InfoGivesTheHeaderAndEveryRecordWithItsSize) {
  testing::InspectRun run;
  std::vector<testing::Bytes> pictures = testing::SamplePictures();
  // 30 packed bytes are 60 pixels, exactly the 12 x 5 that --size gives below; the standard 160 x
  // 120 does not fit.
  pictures[43] = testing::UniformRecord(0x11, 30);
  run.fs.files["c18.pdb"] = testing::MakeC18(pictures);
  const json info = RunJson(run, {"info", "--json", "--size", "A=12x5", "c18.pdb"});
  EXPECT_EQ(info["file"], "c18.pdb");
  EXPECT_EQ(info["kind"], "c18");
  EXPECT_EQ(info["header"]["name"], "PalmTARN c18 File");
  EXPECT_EQ(info["header"]["creationDate"], 0xAF000000u);
  EXPECT_EQ(info["header"]["numRecords"], 44);
  ASSERT_EQ(info["records"].size(), 44u);
  const json& first = info["records"][0];
  EXPECT_EQ(first["kind"], "picture");
  EXPECT_EQ(first["name"], "CGDP01");
  EXPECT_EQ(first["masked"], true);
  // The records start after the 78-byte header, 44 entries of 8 bytes and 2 more bytes, at 432.
  EXPECT_EQ(first["offset"], 80 + 8 * 44);
  EXPECT_EQ(first["uniqueID"], 0x34F300);
  EXPECT_EQ(first["size_from"], "standard");
  EXPECT_EQ(first["width"], 160);
  const json& last = info["records"][43];
  EXPECT_EQ(last["size_from"], "size");
  EXPECT_EQ(last["width"], 12);
  EXPECT_EQ(last["height"], 5);
  EXPECT_EQ(last["packed"], 30);
  EXPECT_TRUE(info["faults"].empty());

  const json without = RunJson(run, {"info", "--json", "c18.pdb"});
  EXPECT_EQ(without["records"][43]["size_from"], "unknown");
  // Reading a missing key of a const object is undefined, so the test asks contains instead.
  EXPECT_FALSE(without["records"][43].contains("width"));
}

TEST(JsonListingTest, StringsAndScriptsCarryTheTextAndItsStoredBytes) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  const json strings = RunJson(run, {"strings", "--json", "snx.pdb"});
  ASSERT_EQ(strings["banks"].size(), 1u);
  const json& pooled = strings["banks"][0]["strings"];
  ASSERT_EQ(pooled.size(), 2u);
  // ref is the string's offset in the bank: "A" and its NUL take 0 and 1.
  EXPECT_EQ(pooled[1]["ref"], 2);
  EXPECT_EQ(pooled[1]["text"], "\xE9\x83\x81\xE6\x9C\xAA\xE3\x80\x8C\xE3\x81\x82\xE3\x80\x8D");  // 郁未「あ」
  EXPECT_EQ(pooled[1]["stored"], "1182a01c");
  // The strings take 2 + 5 bytes with their NULs, an odd 7, so the bank ends in a pad byte.
  EXPECT_EQ(strings["banks"][0]["pad_byte"], true);

  const json scripts = RunJson(run, {"scripts", "--json", "snx.pdb", "A_D10"});
  ASSERT_EQ(scripts["scripts"].size(), 1u);
  const json& script = scripts["scripts"][0];
  EXPECT_EQ(script["name"], "A_D10");
  // The script's number is 1 although its record index is 0.
  EXPECT_EQ(script["number"], 1);
  const json& instructions = script["instructions"];
  ASSERT_GE(instructions.size(), 4u);
  // Instruction 1 is the one at 0004, whose first operand byte 0x80 marks the brackets and whose
  // StringRef 0 is "A".
  const json& message = instructions[1]["operands"][0];
  EXPECT_EQ(message["form"], "message");
  EXPECT_EQ(message["message"]["bracketed"], true);
  EXPECT_EQ(message["message"]["text"], "A");
  EXPECT_EQ(instructions[2]["operands"][1]["form"], "message_list");
  EXPECT_EQ(instructions[2]["operands"][1]["messages"].size(), 2u);
  const json& jump = instructions[3]["operands"][0];
  EXPECT_EQ(jump["form"], "jump");
  // The target is a byte offset in the script, here that of the last instruction.
  EXPECT_EQ(jump["target"], 0x2F);
  EXPECT_EQ(jump["valid"], true);
  EXPECT_EQ(instructions[4]["operands"][0]["name"], "INIT");
  EXPECT_EQ(script["truncated_at"], nullptr);
}

TEST(JsonListingTest, CheckGivesTheVerdictFaultsAndWarnings) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  run.fs.files["c18.pdb"] = testing::SampleC18();
  const json sound = RunJson(run, {"check", "--json", "snx.pdb", "c18.pdb"});
  // The samples hold 2 of the 162 scripts and 44 of the 416 pictures; an incomplete pair can still
  // be sound.
  EXPECT_EQ(sound["verdict"], "sound");
  EXPECT_EQ(sound["snx"]["records"], 3);
  EXPECT_EQ(sound["c18"]["kind"], "c18");
  EXPECT_EQ(sound["warnings"].size(), 2u);
  EXPECT_TRUE(sound["faults"].empty());
  EXPECT_EQ(sound["problem"], nullptr);

  // A swapped pair exits with 1 and still prints one whole JSON document.
  const json swapped = RunJson(run, {"check", "--json", "c18.pdb", "snx.pdb"}, 1);
  EXPECT_EQ(swapped["verdict"], "swapped");
  EXPECT_TRUE(swapped["problem"].get<std::string>().starts_with("the files are swapped"));
}

TEST(JsonListingTest, TextWithoutACharacterBecomesTheReplacementCharacter) {
  // A lone lead byte, a pair with no character, a control byte, katakana.
  EXPECT_EQ(SjisToUtf8("a\x81"), "a\xEF\xBF\xBD");
  // Both bytes are taken as one pair, giving a single U+FFFD and no separate character for 0x40.
  EXPECT_EQ(SjisToUtf8("\x85\x40"), "\xEF\xBF\xBD");
  EXPECT_EQ(SjisToUtf8("\x01\xB1"), "\x01\xEF\xBD\xB1");
  // The length is passed because the text begins with a NUL, where a plain char pointer would end.
  EXPECT_EQ(HexBytes(std::string_view("\x00\xFF", 2)), "00ff");
}

}  // namespace
}  // namespace tarnpak::inspect
