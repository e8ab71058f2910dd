// The inspector over what the converter wrote for a generated sample tree:
// every command works and the check finds nothing. The databases' folder
// comes from TARNPAK_INSPECT_WORK (set by CTest after the conversion), the
// tree from TARNPAK_SAMPLE_TREE.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "driver/run.h"
#include "inspect/command_line.h"
#include "inspect/snx_database.h"
#include "platform/file_system.h"
#include "support/fake_io.h"

namespace tarnpak::inspect {
namespace {

namespace fs = std::filesystem;

// A file system that reads the host's disk, with some paths read from other
// files, and keeps what is written in memory.
class OverlayFileSystem final : public FileSystem {
 public:
  ReadResult Read(std::string_view path, std::span<uint8_t> buffer) override {
    const auto other = redirect.find(std::string(path));
    return host_.Read(other != redirect.end() ? std::string_view(other->second) : path, buffer);
  }
  PathKind KindOf(std::string_view path) override { return host_.KindOf(path); }
  std::string Stage(std::string_view name, FileRegions regions) override { return memory.Stage(name, regions); }
  std::string CommitStaged() override { return memory.CommitStaged(); }
  void DiscardStaged() override { memory.DiscardStaged(); }
  LockResult Lock(std::string_view name) override { return memory.Lock(name); }
  void Unlock() override { memory.Unlock(); }

  std::map<std::string, std::string> redirect;
  tarnpak::testing::FakeFileSystem memory;

 private:
  HostFileSystem host_;
};

class SampleTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* work = std::getenv("TARNPAK_INSPECT_WORK");
    const char* tree = std::getenv("TARNPAK_SAMPLE_TREE");
    if (work == nullptr || tree == nullptr) GTEST_SKIP() << "TARNPAK_INSPECT_WORK or TARNPAK_SAMPLE_TREE is not set";
    work_ = work;
    tree_ = tree;
  }

  int Run(std::vector<std::string> args) {
    std::vector<const char*> argv = {"tarnpak-inspect"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    console_.out.clear();
    console_.err.clear();
    return RunInspect(static_cast<int>(argv.size()), argv.data(), host_, console_, nullptr);
  }

  // `diff` of one database as two conversions wrote it.
  void InspectRunOver(const OverlayFileSystem& before, const OverlayFileSystem& after, const char* name) {
    tarnpak::testing::FakeFileSystem files;
    const std::string old_path = "old\\" + std::string(name), new_path = "new\\" + std::string(name);
    files.files[old_path] = before.memory.files.at(name);
    files.files[new_path] = after.memory.files.at(name);
    const char* argv[] = {"tarnpak-inspect", "diff", old_path.c_str(), new_path.c_str()};
    console_.out.clear();
    console_.err.clear();
    exit_code_ = RunInspect(4, argv, files, console_, nullptr);
  }

  std::string Path(const char* name) const { return (fs::path(work_) / name).string(); }

  std::string work_;
  std::string tree_;
  HostFileSystem host_;
  tarnpak::testing::RecordingConsole console_;
  int exit_code_ = -1;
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
  for (const RefStatus status :
       {RefStatus::kNoBank, RefStatus::kPastBank, RefStatus::kInsideString, RefStatus::kUnterminated}) {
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

// The frame size of a c18 file as libjpeg reads it from the stream after
// the 20-byte header.
bool FrameSize(const fs::path& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() <= 20) return false;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()) + 20, file.size() - 20);
  const bool read = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  width = static_cast<int>(info.image_width);
  height = static_cast<int>(info.image_height);
  jpeg_destroy_decompress(&info);
  return read;
}

bool PngSize(const fs::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  png_image_free(&image);
  return true;
}

TEST_F(SampleTreeTest, PicturesFromTheTreeComeOutAtTheirReducedSize) {
  const fs::path dir = fs::path(work_) / "pictures";
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(Run({"pictures", "--tree", tree_, Path("c18.pdb"), dir.string()}), 0) << console_.err;
  // A quarter each way, remainders dropped; 690-wide sources lose 25 columns
  // on each side first. Fewer than four rows reduce to nothing to write.
  size_t written = 0, empty = 0, odd = 0;
  for (const CatalogueEntry& entry : ImageCatalogue()) {
    int source_width = 0, source_height = 0;
    ASSERT_TRUE(FrameSize(fs::path(tree_) / "c18" / (std::string(entry.name) + ".c18"), source_width, source_height))
        << entry.name;
    const int width = (source_width == 690 ? 640 : source_width) / 4;
    const int height = source_height / 4;
    const fs::path png = dir / (std::string(entry.name) + ".png");
    if (width == 0 || height == 0) {
      EXPECT_FALSE(fs::exists(png)) << entry.name;
      ++empty;
      continue;
    }
    int png_width = 0, png_height = 0;
    ASSERT_TRUE(PngSize(png, png_width, png_height)) << entry.name;
    EXPECT_EQ(png_width, width) << entry.name;
    EXPECT_EQ(png_height, height) << entry.name;
    odd += width != 160 || height != 120;
    ++written;
  }
  EXPECT_GT(odd, 3u);  // the tree holds pictures of other sizes, which these sizes come from
  EXPECT_EQ(console_.out, FormatText("%zu pictures written to %s%s\n", written, dir.string().c_str(),
                                     empty > 0 ? FormatText(", %zu empty", empty).c_str() : ""));

  // Without the tree, those of other sizes are skipped, each with its note,
  // and the export says it did not do its whole job.
  ASSERT_EQ(Run({"pictures", Path("c18.pdb"), dir.string()}), 1);
  EXPECT_EQ(CountLinesStartingWith(console_.err, Path("c18.pdb") + ": picture record "), odd + empty);

  const fs::path sheet = fs::path(work_) / "sheet.png";
  fs::remove(sheet);
  ASSERT_EQ(Run({"sheet", "--tree", tree_, Path("c18.pdb"), sheet.string()}), 0) << console_.err;
  EXPECT_GT(fs::file_size(sheet), 10000u);
}

TEST_F(SampleTreeTest, DiffOfTwoConversionsNamesWhatChanged) {
  // The second tree differs in one script and one picture: each replaced by
  // another file of its kind.
  const std::string root = tree_;
  auto convert = [&root](OverlayFileSystem& overlay) {
    tarnpak::testing::RecordingConsole console;
    const char* argv[] = {"tarnpak", root.c_str()};
    return RunTarnpak(2, argv, overlay, console);
  };
  OverlayFileSystem before, after;
  after.redirect[root + "\\snx\\A_D10.snx"] = root + "\\snx\\A_D11.snx";
  after.redirect[root + "\\c18\\CGFA01.c18"] = root + "\\c18\\CGFA02.c18";
  after.redirect[root + "\\c18\\CGFA01m.c18"] = root + "\\c18\\CGFA02m.c18";
  ASSERT_EQ(convert(before), 0);
  ASSERT_EQ(convert(after), 0);

  InspectRunOver(before, after, "snx.pdb");
  EXPECT_EQ(exit_code_, 1) << console_.err;
  const std::string& out = console_.out;
  EXPECT_TRUE(out.starts_with("changed script A_D10 (record 0), first at instruction 0:\n")) << out;
  EXPECT_EQ(CountLinesStartingWith(out, "changed "), 1u) << out;
  EXPECT_EQ(CountLinesStartingWith(out, "added script"), 0u) << out;
  EXPECT_EQ(CountLinesStartingWith(out, "removed script"), 0u) << out;

  InspectRunOver(before, after, "c18.pdb");
  EXPECT_EQ(exit_code_, 1) << console_.err;
  ASSERT_EQ(CountLinesStartingWith(console_.out, "changed "), 1u) << console_.out;
  EXPECT_TRUE(console_.out.starts_with("changed picture CGFA01 (record 1): ")) << console_.out;
  EXPECT_NE(console_.out.find(" of 19200 pixels\n1 changed, 0 added, 0 removed"), std::string::npos) << console_.out;

  InspectRunOver(before, before, "c18.pdb");
  EXPECT_EQ(exit_code_, 0);
  EXPECT_EQ(console_.out, "no differences\n");
}

}  // namespace
}  // namespace tarnpak::inspect
