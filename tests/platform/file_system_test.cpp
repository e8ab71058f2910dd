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
#include <sys/stat.h>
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
    dir_ = fs::temp_directory_path() / ("tarnpak-fs-test-" + std::to_string(Pid()) + "-" + std::to_string(serial++));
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

TEST_F(HostFileSystemTest, StagedFilesTakeTheirPlacesOnlyTogether) {
  PutFile("snx.pdb", ToBytes("older snx"));
  PutFile("c18.pdb", ToBytes("older c18"));
  const Bytes snx = ToBytes("new snx"), c18 = ToBytes("new c18");
  const std::span<const uint8_t> snx_regions[] = {snx}, c18_regions[] = {c18};

  ASSERT_EQ(host_.Stage(ToolPath("snx.pdb"), snx_regions), "");
  ASSERT_EQ(host_.Stage(ToolPath("c18.pdb"), c18_regions), "");
  EXPECT_EQ(FileContent("snx.pdb"), ToBytes("older snx")) << "staging replaced the file";
  EXPECT_EQ(FileContent("c18.pdb"), ToBytes("older c18"));
  ASSERT_EQ(host_.CommitStaged(), "");
  EXPECT_EQ(FileContent("snx.pdb"), snx);
  EXPECT_EQ(FileContent("c18.pdb"), c18);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"c18.pdb", "snx.pdb"}));

  // Dropped before the commit: the files keep what they held, and nothing
  // of the staged content is left beside them.
  const Bytes other = ToBytes("dropped");
  const std::span<const uint8_t> other_regions[] = {other};
  ASSERT_EQ(host_.Stage(ToolPath("snx.pdb"), other_regions), "");
  host_.DiscardStaged();
  EXPECT_EQ(host_.CommitStaged(), "");  // nothing is staged any more
  EXPECT_EQ(FileContent("snx.pdb"), snx);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"c18.pdb", "snx.pdb"}));
}

TEST_F(HostFileSystemTest, ReadTellsAMissingFileFromOneThatCannotBeRead) {
  uint8_t buffer[16] = {};
  const ReadResult missing = host_.Read(ToolPath("missing.snx"), buffer);
  EXPECT_FALSE(missing.opened);
  EXPECT_TRUE(missing.missing);

  fs::create_directories(dir_ / "folder.snx");
  const ReadResult folder = host_.Read(ToolPath("folder.snx"), buffer);
  EXPECT_FALSE(folder.opened);
  EXPECT_FALSE(folder.missing);
  EXPECT_EQ(folder.problem, "Is a directory");
#ifndef _WIN32
  // A FIFO with no writer: refused at once, never waited on.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.snx").string().c_str(), 0600), 0);
  const ReadResult pipe = host_.Read(ToolPath("pipe.snx"), buffer);
  EXPECT_FALSE(pipe.opened);
  EXPECT_FALSE(pipe.missing);
  EXPECT_EQ(pipe.problem, "Is a FIFO, not a regular file");
#endif
}

TEST_F(HostFileSystemTest, ALockIsHeldUntilItIsGivenUp) {
  HostFileSystem other;
  ASSERT_TRUE(host_.Lock(ToolPath("tarnpak.lock")).taken);
  const LockResult refused = other.Lock(ToolPath("tarnpak.lock"));
  EXPECT_FALSE(refused.taken);
  EXPECT_TRUE(refused.busy) << refused.problem;
  host_.Unlock();
  EXPECT_TRUE(other.Lock(ToolPath("tarnpak.lock")).taken);
  other.Unlock();
  EXPECT_EQ(Listing(), std::vector<std::string>{}) << "the lock file stayed";
}

#ifndef _WIN32
TEST_F(HostFileSystemTest, ALinkedFileIsReplacedThroughItsLink) {
  fs::create_directories(dir_ / "elsewhere");
  PutFile("elsewhere/real.pdb", ToBytes("older"));
  fs::create_symlink("elsewhere/real.pdb", dir_ / "snx.pdb");
  const Bytes content = ToBytes("new");
  const std::span<const uint8_t> regions[] = {content};
  ASSERT_EQ(host_.Replace(ToolPath("snx.pdb"), regions), "");
  EXPECT_TRUE(fs::is_symlink(dir_ / "snx.pdb"));
  EXPECT_EQ(FileContent("elsewhere/real.pdb"), content);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), fs::directory_iterator()), 1);
}
#endif

}  // namespace
}  // namespace tarnpak
