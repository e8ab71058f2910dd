// The inspector over what the converter wrote for a generated sample tree:
// every command works and the check finds nothing. The databases' folder
// comes from TARNPAK_INSPECT_WORK (set by CTest after the conversion).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "inspect/command_line.h"
#include "inspect/snx_database.h"
#include "platform/file_system.h"
#include "support/fake_io.h"

namespace tarnpak::inspect {
namespace {

namespace fs = std::filesystem;

class SampleTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* work = std::getenv("TARNPAK_INSPECT_WORK");
    if (work == nullptr) GTEST_SKIP() << "TARNPAK_INSPECT_WORK is not set";
    work_ = work;
  }

  int Run(std::vector<std::string> args) {
    std::vector<const char*> argv = {"tarnpak-inspect"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    console_.out.clear();
    console_.err.clear();
    return RunInspect(static_cast<int>(argv.size()), argv.data(), host_, console_, nullptr);
  }

  std::string Path(const char* name) const { return (fs::path(work_) / name).string(); }

  std::string work_;
  HostFileSystem host_;
  tarnpak::testing::RecordingConsole console_;
};

size_t CountLinesStartingWith(const std::string& text, const std::string& prefix) {
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, prefix.size(), prefix) == 0) ++count;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

TEST_F(SampleTreeTest, CheckFindsNothing) {
  EXPECT_EQ(Run({"check", Path("snx.pdb"), Path("c18.pdb")}), 0) << console_.out;
  EXPECT_TRUE(console_.out.starts_with("sound: ")) << console_.out;
}

TEST_F(SampleTreeTest, InfoNamesEveryRecord) {
  EXPECT_EQ(Run({"info", Path("snx.pdb")}), 0) << console_.err;
  EXPECT_NE(console_.out.find("  script A_D10\n"), std::string::npos);
  EXPECT_NE(console_.out.find("  string bank 0\n"), std::string::npos);
  EXPECT_NE(console_.out.find("creationDate         1997-01-13 15:06:40"), std::string::npos);
  EXPECT_EQ(Run({"info", Path("c18.pdb")}), 0) << console_.err;
  EXPECT_NE(console_.out.find("  picture CGDP01 (masked), 160 x 120\n"), std::string::npos);
}

TEST_F(SampleTreeTest, ScriptsAndStringsResolveEverywhere) {
  ASSERT_EQ(Run({"scripts", Path("snx.pdb")}), 0) << console_.err;
  const std::string listing = console_.out;
  EXPECT_EQ(CountLinesStartingWith(listing, "script "), 162u);
  for (const RefStatus status : {RefStatus::kNoBank, RefStatus::kPastBank, RefStatus::kInsideString,
                                 RefStatus::kUnterminated}) {
    EXPECT_EQ(listing.find(RefStatusText(status)), std::string::npos) << RefStatusText(status);
  }
  EXPECT_EQ(listing.find("(no instruction starts there)"), std::string::npos);
  EXPECT_EQ(listing.find("runs past the end"), std::string::npos);
  EXPECT_EQ(listing.find("(out of range)"), std::string::npos);
  EXPECT_NE(listing.find(" msg 0x"), std::string::npos);

  ASSERT_EQ(Run({"strings", Path("snx.pdb")}), 0) << console_.err;
  EXPECT_GT(CountLinesStartingWith(console_.out, "  0x"), 100u);
  // Every double-byte character of the sample text has a UTF-8 form: no
  // lead byte is left as an escape.
  for (const char* escape : {"\\x8", "\\x9", "\\xe", "\\xf"}) {
    EXPECT_EQ(console_.out.find(escape), std::string::npos) << escape;
  }
}

TEST_F(SampleTreeTest, PicturesAndTheSheetAreWritten) {
  const fs::path dir = fs::path(work_) / "pictures";
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(Run({"pictures", Path("c18.pdb"), dir.string()}), 0) << console_.err;
  // Pictures of other sizes than 160 x 120 are skipped, each with its note.
  const size_t skipped = CountLinesStartingWith(console_.err, Path("c18.pdb") + ": picture record ");
  EXPECT_EQ(skipped, static_cast<size_t>(std::count(console_.err.begin(), console_.err.end(), '\n')));
  EXPECT_LT(skipped, 20u);
  size_t pngs = 0;
  for (const auto& entry : fs::directory_iterator(dir)) pngs += entry.path().extension() == ".png";
  EXPECT_EQ(pngs, 416u - skipped);
  EXPECT_TRUE(fs::exists(dir / "CGDP01.png"));

  const fs::path sheet = fs::path(work_) / "sheet.png";
  fs::remove(sheet);
  ASSERT_EQ(Run({"sheet", Path("c18.pdb"), sheet.string()}), 0) << console_.err;
  EXPECT_GT(fs::file_size(sheet), 10000u);
}

}  // namespace
}  // namespace tarnpak::inspect
