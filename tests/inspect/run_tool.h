/*
 * Runs the inspect tool inside a test with its disk and console in memory, so that exit code,
 * messages and written files can be checked.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "inspect/command_line.h"
#include "inspect/fixtures.h"

namespace tarnpak::inspect::testing {

// One run of the tool over an in-memory disk.
struct InspectRun {
  tarnpak::testing::FakeFileSystem fs;
  tarnpak::testing::RecordingConsole console;
  int exit_code = -1;

  // Clears the console but not `fs`, so later runs see earlier files.
  int Run(std::initializer_list<const char*> args) {
    std::vector<const char*> argv = {"tarnpak-inspect"};
    argv.insert(argv.end(), args.begin(), args.end());
    console.out.clear();
    console.err.clear();
    exit_code = RunInspect(static_cast<int>(argv.size()), argv.data(), fs, console, nullptr);
    return exit_code;
  }
};

}  // namespace tarnpak::inspect::testing
