// Output places that cannot be written, one row each: the run must end with
// exit code 1 and one line naming the database and the reason, and leave
// both older databases exactly as they were, with nothing beside them.
//
// A row makes its fault on an empty directory and puts the older databases
// there itself (PutOlderDatabases), before or after the fault as the fault
// needs. What the machine cannot provide (mounting needs root) skips the row.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/run_process.h"
#include "e2e/test_tree.h"

namespace tarnpak::e2e {
namespace {

namespace fs = std::filesystem;

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// What a row did to the directory the converter runs in.
struct Fault {
  std::string skip;                 // why this machine cannot make the fault; empty when it could
  std::string shell_prefix;         // shell text before the converter's command (see RunIn)
  std::function<void()> undo = {};  // called when the test ends: the directory can be removed again
};

struct WriteFailureCase {
  const char* name;
  std::function<Fault(const std::string& directory)> make;
  std::string error;                          // the whole of standard error
  // Writes the data tree under the name given; LargeScriptTree when not given.
  std::function<std::string(const std::string& name)> tree = {};
};

// Two scripts of about 130,000 pooled bytes in all, no pictures: "snx.pdb"
// outgrows every small limit below, and "c18.pdb" is written empty.
std::string LargeScriptTree(const std::string& name) {
  const std::string root = NewTree(name);
  const std::vector<Bytes> scripts = MessageScripts(2);
  for (size_t i = 0; i < scripts.size(); ++i) WriteBytes(HostPath(ScriptPath(root, i)), scripts[i]);
  return root;
}

std::string CannotWrite(const std::string& database, const std::string& reason) {
  return "tarnpak: cannot write \"" + database + "\": " + reason + " (the older databases are left as they were)\n";
}

// Root writes into any directory: there the converter runs as nobody.
Fault ReadOnlyDirectory(const std::string& directory) {
  PutOlderDatabases(directory);
  Fault fault;
  if (::geteuid() == 0) {
    fault.shell_prefix = "exec setpriv --reuid=nobody --regid=nogroup --clear-groups";
    if (!Succeeds(fault.shell_prefix + " true")) fault.skip = "running as root and setpriv cannot drop to nobody";
  }
  fs::permissions(directory, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fault.undo = [directory] { fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add); };
  return fault;
}

// 64 KiB: room for the older files, not for the new "snx.pdb".
Fault FullDisk(const std::string& directory) {
  Fault fault;
  if (!Succeeds("mount -t tmpfs -o size=64k tmpfs '" + directory + "'")) {
    fault.skip = "cannot mount a small tmpfs here";
    return fault;
  }
  fault.undo = [directory] { Succeeds("umount '" + directory + "'"); };
  PutOlderDatabases(directory);
  return fault;
}

// A file-size limit of 32 blocks (16 or 32 KiB, as the shell counts them).
// With SIGXFSZ ignored an oversized write fails with EFBIG rather than
// killing the process.
Fault FileSizeLimit(const std::string& directory) {
  PutOlderDatabases(directory);
  return Fault{.skip = "", .shell_prefix = "trap '' XFSZ; ulimit -f 32;"};
}

std::vector<WriteFailureCase> WriteFailureCases() {
  return {
      // Refused before any work: not even the lock file can be made there.
      {"ReadOnlyDirectory", ReadOnlyDirectory,
       "tarnpak: cannot take the lock \"tarnpak.lock\" of this directory: Permission denied; nothing was changed\n"},
      {"FullDisk", FullDisk, CannotWrite("snx.pdb", "No space left on device")},
      {"FileSizeLimit", FileSizeLimit, CannotWrite("snx.pdb", "File too large")},
  };
}

// Names the row where CTest lists the case.
void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.name; }

class WriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailure, EndsTheRunAndLeavesTheOlderDatabases) {
  const WriteFailureCase& c = GetParam();
  const std::string name = std::string("write-") + c.name;
  const std::string root = c.tree ? c.tree(name) : LargeScriptTree(name);
  const std::string directory = Work() + "/runs/" + name;
  fs::remove_all(directory);
  fs::create_directories(directory);
  const Fault fault = c.make(directory);
  const struct Undo {
    const std::function<void()>& undo;
    ~Undo() {
      if (undo) undo();
    }
  } undo{fault.undo};
  if (!fault.skip.empty()) GTEST_SKIP() << fault.skip;
  const Outcome outcome = OutcomeIn(directory, RunIn(directory, Converter(), root, fault.shell_prefix));
  ExpectRefusedRun(outcome);
  EXPECT_EQ(WithoutMissingFileLines(outcome.process.err), c.error);  // the tree holds only a few scripts
}

INSTANTIATE_TEST_SUITE_P(Table, WriteFailure, ::testing::ValuesIn(WriteFailureCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tarnpak::e2e
