#pragma once

// The converter's command line: `tarnpak [OPTIONS] DATA_ROOT`, read strictly.
// Every option is one row of the table in command_line.cpp, which also
// writes the help text, so adding an option means adding a row (and the
// field it sets).

#include <cstdint>
#include <string>

#include "platform/console.h"

namespace tarnpak {

// What a run is asked to do.
struct RunOptions {
  std::string root;        // DATA_ROOT, as typed
  std::string output_dir;  // where both databases go; empty for the current directory
  bool no_wait = false;    // no closing key press
  bool strict = false;     // any missing file, unknown name or damaged picture fails the run
  ConsoleText console = ConsoleText::kAuto;
  unsigned jobs = 0;  // pictures converted at once; 0: one per processor, 1: the serial walk
};

enum class CommandAction : uint8_t {
  kRun,      // convert options.root
  kUsage,    // no argument at all: the tool's own two usage lines, exit 1
  kHelp,     // -h, --help: the help text on standard output, exit 0
  kVersion,  // --version, exit 0
  kRefuse,   // a command line that is not one: `error`, then the usage line, on standard error; exit 1
};

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  RunOptions options;
  std::string error;  // for kRefuse: what was wrong, one line without its end
};

// Reads argv[1..argc-1]. Reads and writes nothing else.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// "usage: tarnpak [OPTIONS] DATA_ROOT" and where to find more, for a refusal.
std::string UsageLine();
// The usage, every option, and the exit codes.
std::string HelpText();
// "tarnpak VERSION\n".
std::string VersionText();

}  // namespace tarnpak
