#include "driver/run.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_io.h"

namespace tarnpak {
namespace {

using testing::Bytes;
using testing::FakeFileSystem;
using testing::RecordingConsole;

// "ファイルが見つかりません" in Shift-JIS.
// Laid out by hand: a hex escape runs on through hex digits, so adjacent literals keep the byte after one apart.
// clang-format off
const std::string kNotFound = "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// clang-format on

int RunWith(std::initializer_list<const char*> args, FakeFileSystem& fs, RecordingConsole& console) {
  std::vector<const char*> argv{"tarnpak"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTarnpak(static_cast<int>(argv.size()), argv.data(), fs, console);
}

Bytes Header(const std::string& name, const std::string& type, uint16_t records) {
  Bytes header(78, 0);
  std::copy(name.begin(), name.end(), header.begin());
  header[36] = 0xAF;
  header[40] = 0xAF;
  std::copy(type.begin(), type.end(), header.begin() + 60);
  std::copy_n("TarN", 4, header.begin() + 64);
  header[76] = static_cast<uint8_t>(records >> 8);
  header[77] = static_cast<uint8_t>(records);
  return header;
}

TEST(RunTest, NoArgumentPrintsUsageAndTouchesNothing) {
  FakeFileSystem fs;
  RecordingConsole console;
  EXPECT_EQ(RunWith({}, fs, console), 1);
  EXPECT_EQ(console.out, "tarnpak  Version.0.01\nusage : tarnpak snx_path\n\n");
  EXPECT_EQ(console.err, "");
  EXPECT_TRUE(fs.reads.empty());
  EXPECT_TRUE(fs.files.empty());
  EXPECT_EQ(console.key_waits, 0);
}

TEST(RunTest, EmptyTreeGivesTheBareDatabasesAndEveryConsoleText) {
  FakeFileSystem fs;
  fs.directories = {"data\\snx"};
  RecordingConsole console;
  // One job: the reads below come in the serial order.
  ASSERT_EQ(RunWith({"-j", "1", "data"}, fs, console), 0);

  EXPECT_EQ(console.out, "get all string:." + kNotFound + ".\no" +
                             "\ntotal:0\ncount:0\nbank:0\n"
                             "\noptimize:r" +
                             kNotFound +
                             ".\n\n"
                             "convert image:m" +
                             kNotFound + "[data\\c18\\CGDP01m.c18].\n" + kNotFound +
                             "[data\\c18\\CGDP01.c18].\n\ncomplete.\npress any key");
  EXPECT_EQ(console.err,
            ToHostPath("tarnpak: data\\snx\\A_D10.snx: no such file; the script walks stop here: 0 of 162 scripts "
                       "converted\n"
                       "tarnpak: data\\c18\\CGDP01m.c18: no such file; CGDP01 is converted without its mask (fully "
                       "visible)\n"
                       "tarnpak: data\\c18\\CGDP01.c18: no such file; the picture walk stops here: 0 of 416 pictures "
                       "converted\n"
                       "tarnpak: incomplete: converted 0 of 162 scripts, 1 string bank, 0 of 416 pictures; wrote "
                       "snx.pdb and c18.pdb\n"));
  EXPECT_EQ(console.key_waits, 1);

  Bytes snx = Header("PalmTARN snx File", "aSNX", 1);
  for (uint8_t b : {0x00, 0x00, 0x00, 0x58, 0x00, 0x34, 0xF4, 0x00, 0x00, 0x00}) snx.push_back(b);
  EXPECT_EQ(fs.files.at("snx.pdb"), snx);
  Bytes c18 = Header("PalmTARN c18 File", "aC18", 0);
  c18.push_back(0);
  c18.push_back(0);
  EXPECT_EQ(fs.files.at("c18.pdb"), c18);

  // Each script is read once, for both script phases.
  const std::vector<std::string> reads = {"data\\snx\\A_D10.snx", "data\\c18\\CGDP01m.c18", "data\\c18\\CGDP01.c18"};
  EXPECT_EQ(fs.reads, reads);
}

TEST(RunTest, RootIsUsedAsTyped) {
  FakeFileSystem fs;
  fs.directories = {"D:\\game\\\\c18"};
  RecordingConsole console;
  ASSERT_EQ(RunWith({"--jobs=1", "D:\\game\\"}, fs, console), 0);
  ASSERT_FALSE(fs.reads.empty());
  EXPECT_EQ(fs.reads.front(), "D:\\game\\\\snx\\A_D10.snx");  // the doubled separator stays
}

TEST(RunTest, BothDatabasesAreReplacedTogetherOrNeither) {
  // A failure to write either one keeps both older files: the new snx.pdb
  // written before the pictures is never put beside the older c18.pdb.
  for (const char* failing : {"snx.pdb", "c18.pdb"}) {
    FakeFileSystem fs;
    fs.directories = {"data\\snx"};
    fs.files["snx.pdb"] = testing::ToBytes("older snx");
    fs.files["c18.pdb"] = testing::ToBytes("older c18");
    fs.fail_replace_of = failing;
    RecordingConsole console;
    EXPECT_EQ(RunWith({"data"}, fs, console), 1) << failing;
    EXPECT_TRUE(console.err.ends_with(std::string("\ntarnpak: cannot write \"") + failing +
                                      "\": No space left on device (the older databases are left as they were)\n"))
        << console.err;
    EXPECT_EQ(console.out.find("complete."), std::string::npos) << failing;
    EXPECT_EQ(fs.files.at("snx.pdb"), testing::ToBytes("older snx")) << failing;
    EXPECT_EQ(fs.files.at("c18.pdb"), testing::ToBytes("older c18")) << failing;
    EXPECT_TRUE(fs.staged.empty()) << "staged content was left behind";
    EXPECT_TRUE(fs.commits.empty());
    EXPECT_EQ(fs.locked, "") << "the lock was not given up";
    EXPECT_EQ(console.key_waits, 0);
  }

  // A completed run commits both at once, in the order written, and gives
  // up the lock before it waits at the prompt.
  FakeFileSystem fs;
  fs.directories = {"data\\snx"};
  RecordingConsole console;
  ASSERT_EQ(RunWith({"data"}, fs, console), 0);
  EXPECT_EQ(fs.commits, (std::vector<std::string>{"snx.pdb", "c18.pdb"}));
  EXPECT_EQ(fs.locked, "");
}

TEST(RunTest, ASecondRunInTheSameDirectoryRefusesBeforeReadingAnything) {
  FakeFileSystem fs;
  fs.directories = {"data\\snx"};
  fs.lock_busy = true;
  RecordingConsole console;
  EXPECT_EQ(RunWith({"data"}, fs, console), 1);
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(console.err,
            "tarnpak: another run is writing into this directory and holds its lock \"tarnpak.lock\"; nothing was "
            "changed\n");
  EXPECT_TRUE(fs.reads.empty());
  EXPECT_TRUE(fs.files.empty());
}

TEST(RunTest, AnInputThatExistsButCannotBeReadEndsTheRun) {
  // Unlike a missing file, which ends its walk, an unreadable one is never
  // taken for an empty script or picture.
  for (const char* path : {"data\\snx\\A_D11.snx", "data\\c18\\CGDP01m.c18", "data\\c18\\CGDP01.c18"}) {
    FakeFileSystem fs;
    fs.files["data\\snx\\A_D10.snx"] = Bytes{22};
    fs.files["data\\snx\\A_D11.snx"] = Bytes{22};
    fs.unreadable = path;
    RecordingConsole console;
    EXPECT_EQ(RunWith({"data"}, fs, console), 1) << path;
    EXPECT_TRUE(console.err.ends_with("tarnpak: " + ToHostPath(path) + ": cannot read the file: Permission denied\n"))
        << console.err;
    if (std::string(path).ends_with(".snx")) {
      EXPECT_EQ(console.out, "get all string:..");  // stopped at its mark, no not-found message
    } else {
      EXPECT_EQ(console.out.find(kNotFound + "[" + path), std::string::npos) << console.out;
    }
    EXPECT_TRUE(fs.commits.empty()) << path;
    EXPECT_TRUE(fs.staged.empty()) << path;
  }
}

TEST(RunTest, TooLongRootIsRefusedBeforeAnythingIsRead) {
  // The longest path is a mask path: root + "\c18\" + an 8-byte name + "m.c18".
  const std::string fits(255 - 5 - 7 - 5, 'r');
  const std::string too_long = fits + "r";
  {
    FakeFileSystem fs;
    fs.directories = {fits + "\\snx"};
    RecordingConsole console;
    EXPECT_EQ(RunWith({fits.c_str()}, fs, console), 0);
  }
  FakeFileSystem fs;
  fs.directories = {too_long + "\\snx"};
  RecordingConsole console;
  EXPECT_EQ(RunWith({too_long.c_str()}, fs, console), 1);
  EXPECT_TRUE(fs.reads.empty());
  EXPECT_EQ(console.out, "");
  EXPECT_NE(console.err.find("too long"), std::string::npos) << console.err;
}

TEST(RunTest, ScriptOfSixtyFourKibibytesIsRefused) {
  FakeFileSystem fs;
  RecordingConsole console;
  // 65,535 one-byte instructions still fit: with the pad byte the output is 65,536 bytes.
  fs.files["data\\snx\\A_D10.snx"] = Bytes(65535, 22);
  EXPECT_EQ(RunWith({"data"}, fs, console), 0) << console.err;
  EXPECT_EQ(fs.files.at("snx.pdb").size(), 80u + 16u + 65536u);

  FakeFileSystem refused;
  refused.files["data\\snx\\A_D10.snx"] = Bytes(65535, 22);
  refused.files["data\\snx\\A_D11.snx"] = Bytes(70000, 22);
  RecordingConsole refused_console;
  EXPECT_EQ(RunWith({"data"}, refused, refused_console), 1);
  EXPECT_NE(refused_console.err.find(ToHostPath("data\\snx\\A_D11.snx")), std::string::npos) << refused_console.err;
  EXPECT_EQ(refused.files.count("snx.pdb"), 0u);
  EXPECT_EQ(refused.files.count("c18.pdb"), 0u);
}

}  // namespace
}  // namespace tarnpak
