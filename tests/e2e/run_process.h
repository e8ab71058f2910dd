#pragma once

// The converter run as a process, and what a run leaves in its directory.

#include <set>
#include <string>
#include <vector>

#include "e2e/test_tree.h"

namespace tarnpak::e2e {

struct ProcessResult {
  int exit_code = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with its one argument in `directory`, standard input from
// /dev/null, and collects both output streams. They are captured beside the
// directory (DIRECTORY.stdout, DIRECTORY.stderr), so the directory holds only
// what the program wrote there. `shell_prefix`, when given, is shell text run
// first in the same shell, ending where a command may follow: "ulimit -f 32;"
// or a command that runs the rest, such as "exec setpriv ...".
ProcessResult RunIn(const std::string& directory, const std::string& program, const std::string& argument,
                    const std::string& shell_prefix = "");
// The same with any number of arguments.
ProcessResult RunIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& shell_prefix = "");

// What an earlier run left: a failed run must keep both files as they are.
extern const Bytes kOlderSnx;
extern const Bytes kOlderC18;

// Writes the two older databases into `directory`.
void PutOlderDatabases(const std::string& directory);

struct Outcome {
  ProcessResult process;
  Bytes snx, c18;
  std::set<std::string> files;  // the names in the directory after the run
};

// The databases and the names in `directory` after `process` ran there.
Outcome OutcomeIn(const std::string& directory, ProcessResult process);

// Runs `program` (the converter unless given) over `root` in a fresh
// directory that already holds the older databases. The run with one job,
// the serial path, is the outcome; runs with several picture workers must
// give it byte for byte, on both streams and in both files.
Outcome RunOver(const std::string& root, const std::string& directory, const std::string& program = Converter());

// Standard error without the lines that report a missing file ("PATH: no
// such file; ..."), which a tree that holds only a few files prints by
// design before the line a test is about.
std::string WithoutMissingFileLines(const std::string& err);

// A failed run: exit code 1, no closing text, and both older files as they
// were with nothing beside them.
void ExpectRefusedRun(const Outcome& outcome);

}  // namespace tarnpak::e2e
