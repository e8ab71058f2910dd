// Runs the built tool as a process: exit codes and standard streams.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps builds that test at the same time apart.
    dir_ = fs::temp_directory_path() / ("tarnpak-process-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `prefix tarnpak args` in the test directory with no standard input;
  // returns the exit code.
  int RunTool(const std::string& args, const std::string& prefix = "") {
    const std::string command = "cd '" + dir_.string() + "' && " + prefix + "'" TARNPAK_EXE "' " + args +
                                " </dev/null >stdout.txt 2>stderr.txt";
    const int status = std::system(("sh -c \"" + command + "\"").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

#ifndef _WIN32

TEST_F(ProcessTest, UsageAndExitCodes) {
  EXPECT_EQ(RunTool(""), 1);
  EXPECT_EQ(ReadText(dir_ / "stdout.txt"), "tarnpak  Version.0.01\nusage : tarnpak snx_path\n\n");
  EXPECT_FALSE(fs::exists(dir_ / "snx.pdb"));

  // An empty tree completes, and the closing prompt returns at end of input.
  fs::create_directories(dir_ / "data" / "snx");
  EXPECT_EQ(RunTool("data"), 0);
  EXPECT_EQ(fs::file_size(dir_ / "snx.pdb"), 88u);
  EXPECT_EQ(fs::file_size(dir_ / "c18.pdb"), 80u);
  const std::string out = ReadText(dir_ / "stdout.txt");
  EXPECT_TRUE(out.ends_with("\ncomplete.\npress any key")) << out;
}

#endif

}  // namespace
