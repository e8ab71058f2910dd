/*
 * Runs a program under test through the shell in a directory of its own and gathers what it left
 * behind: exit code, output, the two databases and the file names. Older databases are planted
 * before the run, so that ExpectRefusedRun can tell whether a failed run touched them. RunOver
 * repeats a run with several job counts and requires the same outcome from each.
 */
#include "e2e/run_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace tarnpak::e2e {
namespace {

namespace fs = std::filesystem;

// Single quotes keep every byte of a path as it is for the shell.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // A quote inside the text closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Slurp(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

const Bytes kOlderSnx = BytesOf("an older snx.pdb that a failed run must leave alone");
const Bytes kOlderC18 = BytesOf("an older c18.pdb that a failed run must leave alone");

ProcessResult RunIn(const std::string& directory, const std::string& program, const std::string& argument,
                    const std::string& shell_prefix) {
  return RunIn(directory, program, std::vector<std::string>{argument}, shell_prefix);
}

ProcessResult RunIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& shell_prefix) {
  // The capture files sit beside the directory, not in it, so they do not show up in Outcome's
  // file list. The redirections are opened after the cd, so the directory must be an absolute
  // path.
  const std::string out = directory + ".stdout", err = directory + ".stderr";
  std::string command = "cd ";
  // The prefix goes in unquoted so that the shell interprets it; the braces put it under the same
  // redirections as the program.
  command.append(Quote(directory)).append(" && { ").append(shell_prefix).append(" ").append(Quote(program));
  for (const std::string& argument : arguments) command.append(" ").append(Quote(argument));
  command.append("; } </dev/null >").append(Quote(out)).append(" 2>").append(Quote(err));
  const int status = std::system(command.c_str());
  ProcessResult result;
  // This is the shell's own status: a program killed by a signal usually appears as an exit code
  // above 128.
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = Slurp(out);
  result.err = Slurp(err);
  return result;
}

void PutOlderDatabases(const std::string& directory) {
  WriteBytes(directory + "/snx.pdb", kOlderSnx);
  WriteBytes(directory + "/c18.pdb", kOlderC18);
}

Outcome OutcomeIn(const std::string& directory, ProcessResult process) {
  Outcome outcome;
  outcome.process = std::move(process);
  outcome.snx = ReadBytes(directory + "/snx.pdb");
  outcome.c18 = ReadBytes(directory + "/c18.pdb");
  for (const auto& entry : fs::directory_iterator(directory)) outcome.files.insert(entry.path().filename().string());
  return outcome;
}

namespace {

Outcome RunWithJobs(const std::string& root, const std::string& directory, const std::string& program,
                    const std::string& jobs) {
  // Files from an earlier run would otherwise appear in this run's file list.
  fs::remove_all(directory);
  fs::create_directories(directory);
  PutOlderDatabases(directory);
  return OutcomeIn(directory, RunIn(directory, program, {"-j", jobs, root}));
}

}  // namespace

Outcome RunOver(const std::string& root, const std::string& directory, const std::string& program) {
  const Outcome serial = RunWithJobs(root, directory, program, "1");
  for (const char* jobs : {"2", "3", "8"}) {
    const Outcome parallel = RunWithJobs(root, directory + "-j" + jobs, program, jobs);
    EXPECT_EQ(parallel.process.exit_code, serial.process.exit_code) << "-j " << jobs;
    // EXPECT_TRUE on a comparison keeps a mismatch from printing both contents in full.
    EXPECT_TRUE(parallel.process.out == serial.process.out) << "-j " << jobs << ": standard output differs";
    EXPECT_EQ(parallel.process.err, serial.process.err) << "-j " << jobs;
    EXPECT_TRUE(parallel.snx == serial.snx) << "-j " << jobs << ": snx.pdb differs";
    EXPECT_TRUE(parallel.c18 == serial.c18) << "-j " << jobs << ": c18.pdb differs";
    EXPECT_EQ(parallel.files, serial.files) << "-j " << jobs;
  }
  return serial;
}

std::string WithoutMissingFileLines(const std::string& err) {
  std::string kept;
  size_t at = 0;
  while (at < err.size()) {
    // A last line without a newline makes find return npos, and the minimum then puts the end at
    // err.size(). For "ab\ncd" the ends are 3 and 5.
    const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string_view line(err.data() + at, end - at);
    if (line.find(": no such file; ") == std::string_view::npos) kept.append(line);
    at = end;
  }
  return kept;
}

// Holds only for a directory prepared with PutOlderDatabases. The exact file set also catches
// temporary files left by the failed run.
void ExpectRefusedRun(const Outcome& outcome) {
  EXPECT_EQ(outcome.process.exit_code, 1);
  EXPECT_EQ(outcome.process.out.find("complete."), std::string::npos) << outcome.process.out;
  EXPECT_TRUE(outcome.snx == kOlderSnx) << "snx.pdb was touched";
  EXPECT_TRUE(outcome.c18 == kOlderC18) << "c18.pdb was touched";
  EXPECT_EQ(outcome.files, (std::set<std::string>{"c18.pdb", "snx.pdb"}));
}

}  // namespace tarnpak::e2e
