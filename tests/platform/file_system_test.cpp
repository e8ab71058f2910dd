#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "support/fake_io.h"

namespace tarnpak {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ToBytes;

TEST(ToHostPathTest, BackslashesBecomeTheHostSeparator) {
  struct Case {
    const char* path;
    const char* host;  // on POSIX hosts; Windows takes every path as it is
  };
  const Case cases[] = {
      {"data\\snx\\start.snx", "data/snx/start.snx"},
      {"data\\\\c18\\a.c18", "data//c18/a.c18"},  // a root typed with a trailing separator
      {"C:\\game\\", "C:/game/"},
      {"snx.pdb", "snx.pdb"},
      {"", ""},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(ToHostPath(c.path), c.path);
#else
    EXPECT_EQ(ToHostPath(c.path), c.host);
#endif
  }
}

// A fresh directory of the host's temporary area per test, addressed the way
// the tool addresses files: in its own backslash form.
class HostFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    dir_ = fs::temp_directory_path() /
           ("tarnpak-fs-test-" + std::to_string(Pid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir_);
    ASSERT_TRUE(fs::create_directories(dir_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  static int Pid() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
  }

  // The tool's form of a path under the test directory.
  std::string ToolPath(const std::string& name) const { return dir_.string() + "\\" + name; }

  void PutFile(const std::string& name, const Bytes& content) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good());
  }

  Bytes FileContent(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  HostFileSystem host_;
};

TEST_F(HostFileSystemTest, ReadTakesBackslashPathsAndStopsAtTheBuffer) {
  fs::create_directories(dir_ / "snx");
  PutFile("snx/start.snx", ToBytes("0123456789"));

  uint8_t buffer[4] = {};
  const ReadResult partial = host_.Read(ToolPath("snx\\start.snx"), buffer);
  EXPECT_TRUE(partial.opened);
  EXPECT_EQ(partial.length, 4);
  EXPECT_EQ(Bytes(buffer, buffer + 4), ToBytes("0123"));

  uint8_t large[64] = {};
  const ReadResult whole = host_.Read(ToolPath("snx\\\\start.snx"), large);  // doubled separator
  EXPECT_TRUE(whole.opened);
  EXPECT_EQ(whole.length, 10);

  EXPECT_FALSE(host_.Read(ToolPath("snx\\missing.snx"), large).opened);
}

TEST_F(HostFileSystemTest, ReplaceCreatesAndThenReplacesAnExistingFile) {
  const Bytes head = ToBytes("head"), tail = ToBytes("tail\n\r\n\x1A");  // binary: no line-end or EOF translation
  const std::span<const uint8_t> first[] = {head, {}, tail};
  ASSERT_EQ(host_.Replace(ToolPath("snx.pdb"), first), "");
  EXPECT_EQ(FileContent("snx.pdb"), ToBytes("headtail\n\r\n\x1A"));

  // A shorter second content must leave nothing of the first behind.
  const Bytes shorter = ToBytes("xy");
  const std::span<const uint8_t> second[] = {shorter};
  ASSERT_EQ(host_.Replace(ToolPath("snx.pdb"), second), "");
  EXPECT_EQ(FileContent("snx.pdb"), shorter);

  // No regions at all still give a file, an empty one.
  ASSERT_EQ(host_.Replace(ToolPath("snx.pdb"), {}), "");
  EXPECT_EQ(FileContent("snx.pdb"), Bytes{});
  EXPECT_EQ(Listing(), std::vector<std::string>{"snx.pdb"});  // no temporary left over
}

TEST_F(HostFileSystemTest, WritePlainWritesInPlaceAndNamesWhatFails) {
  const Bytes head = ToBytes("head"), tail = ToBytes("\r\n\x1A");
  const std::span<const uint8_t> first[] = {head, tail};
  ASSERT_EQ(host_.WritePlain(ToolPath("index.html"), first), "");
  EXPECT_EQ(FileContent("index.html"), ToBytes("head\r\n\x1A"));
  const std::span<const uint8_t> second[] = {tail};
  ASSERT_EQ(host_.WritePlain(ToolPath("index.html"), second), "");
  EXPECT_EQ(FileContent("index.html"), tail);
  EXPECT_EQ(Listing(), std::vector<std::string>{"index.html"});
  EXPECT_NE(host_.WritePlain(ToolPath("no-such-folder\\index.html"), first), "");
}

TEST_F(HostFileSystemTest, AFailedReplaceKeepsWhatWasThere) {
  const Bytes content = ToBytes("new");
  const std::span<const uint8_t> regions[] = {content};

  // The target is a directory: the temporary is written, the move fails and
  // the temporary goes again.
  fs::create_directories(dir_ / "c18.pdb" / "inner");
  EXPECT_NE(host_.Replace(ToolPath("c18.pdb"), regions), "");
  EXPECT_TRUE(fs::is_directory(dir_ / "c18.pdb" / "inner"));
  EXPECT_EQ(Listing(), std::vector<std::string>{"c18.pdb"});

  // A file already holds the name an earlier run of this process number
  // would have used: it is neither overwritten nor removed, and the new
  // content still takes its place.
  PutFile("snx.pdb", ToBytes("old"));
  const std::string stale = "snx.pdb.tmp" + std::to_string(Pid());
  PutFile(stale, ToBytes("someone else's"));
  EXPECT_EQ(host_.Replace(ToolPath("snx.pdb"), regions), "");
  EXPECT_EQ(FileContent("snx.pdb"), content);
  EXPECT_EQ(FileContent(stale), ToBytes("someone else's"));

  // A directory that does not exist: the reason comes back, nothing appears.
  EXPECT_NE(host_.Replace(ToolPath("absent\\snx.pdb"), regions), "");
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

}  // namespace
}  // namespace tarnpak
