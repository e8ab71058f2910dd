/*
 * Checks how ParseCommandLine turns an argument list into an action, run options or an error text.
 * A single table holds the argument lists with their expected results, and one loop builds an argv
 * for each row, parses it and compares. The rows share no state, so their order does not matter.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnpak {
namespace {

struct ParseCase {
  std::vector<const char*> args;  // after the program name
  CommandAction action;
  RunOptions options;  // compared for kRun
  std::string error;   // compared for kRefuse
};

// The defaults are what a row expects for switches it does not type, so Options("data") also
// checks that the rest stay unset. A jobs value of 0 means none was given, since typing 0 is
// refused.
RunOptions Options(std::string root, std::string output_dir = "", bool no_wait = false, bool strict = false,
                   ConsoleText console = ConsoleText::kAuto, unsigned jobs = 0) {
  // Filled by position: the order must follow RunOptions, and swapping the two neighbouring bools
  // would still compile.
  return {std::move(root), std::move(output_dir), no_wait, strict, console, jobs};
}

RunOptions Jobs(unsigned jobs) { return Options("data", "", false, false, ConsoleText::kAuto, jobs); }

TEST(CommandLineTest, ReadsEachFormOfEveryOptionAndRefusesTheRest) {
  using enum CommandAction;
  // Some rows fix precedence. Help wins over an earlier --version, yet an unknown option after
  // --help is still refused, so help does not end the parsing. In "-hx" the h is accepted and the
  // x is refused. "-j" takes "-2" as its value despite the dash, and after "--" a dashed word is
  // the root.
  const ParseCase cases[] = {
      {{}, kUsage, {}, ""},
      {{"data"}, kRun, Options("data"), ""},
      {{"-o", "out", "data"}, kRun, Options("data", "out"), ""},
      {{"-oout", "data"}, kRun, Options("data", "out"), ""},
      {{"data", "--output-dir", "out"}, kRun, Options("data", "out"), ""},
      {{"--output-dir=out", "data"}, kRun, Options("data", "out"), ""},
      {{"--no-wait", "--strict", "data"}, kRun, Options("data", "", true, true), ""},
      {{"--console=sjis", "data"}, kRun, Options("data", "", false, false, ConsoleText::kSjis), ""},
      {{"--console", "utf-8", "data"}, kRun, Options("data", "", false, false, ConsoleText::kUtf8), ""},
      {{"-j", "4", "data"}, kRun, Jobs(4), ""},
      {{"-j1", "data"}, kRun, Jobs(1), ""},
      {{"data", "--jobs", "256"}, kRun, Jobs(256), ""},
      {{"--jobs=12", "data"}, kRun, Jobs(12), ""},
      {{"--", "-data"}, kRun, Options("-data"), ""},
      {{"-"}, kRun, Options("-"), ""},
      {{"-h"}, kHelp, {}, ""},
      {{"data", "--help"}, kHelp, {}, ""},
      {{"/?"}, kHelp, {}, ""},
      {{"--version"}, kVersion, {}, ""},
      {{"--version", "-h"}, kHelp, {}, ""},
      {{"--strct", "data"}, kRefuse, {}, "unknown option \"--strct\""},
      {{"-x", "data"}, kRefuse, {}, "unknown option \"-x\""},
      {{"-hx"}, kRefuse, {}, "unknown option \"-x\""},
      {{"data", "-o"}, kRefuse, {}, "option -o/--output-dir needs a value (DIR)"},
      {{"data", "--console"}, kRefuse, {}, "option --console needs a value (MODE)"},
      {{"--output-dir=", "data"}, kRefuse, {}, "the output directory is an empty name"},
      {{"--console=cp932", "data"}, kRefuse, {}, "--console takes auto, sjis or utf-8, not \"cp932\""},
      {{"--strict=yes", "data"}, kRefuse, {}, "option --strict takes no value"},
      {{"-j", "0", "data"}, kRefuse, {}, "-j/--jobs takes a whole number from 1 to 256, not \"0\""},
      {{"--jobs=257", "data"}, kRefuse, {}, "-j/--jobs takes a whole number from 1 to 256, not \"257\""},
      {{"-j", "4x", "data"}, kRefuse, {}, "-j/--jobs takes a whole number from 1 to 256, not \"4x\""},
      {{"-j", "-2", "data"}, kRefuse, {}, "-j/--jobs takes a whole number from 1 to 256, not \"-2\""},
      {{"data", "-j"}, kRefuse, {}, "option -j/--jobs needs a value (N)"},
      {{"data", "more"}, kRefuse, {}, "one data root only: \"data\", then \"more\""},
      {{"data", "--", "more"}, kRefuse, {}, "one data root only: \"data\", then \"more\""},
      {{"--strict"}, kRefuse, {}, "no data root given"},
      {{"--help", "--bogus"}, kRefuse, {}, "unknown option \"--bogus\""},
  };
  for (const ParseCase& c : cases) {
    // The program name makes argc 1 for the empty row. No null pointer follows the last argument,
    // so the parser must stop at argc.
    std::vector<const char*> argv{"tarnpak"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::string shown;
    // Rows have no names, so the joined arguments identify the one that failed.
    for (const char* arg : c.args) shown += std::string(arg) + " ";
    EXPECT_EQ(line.action, c.action) << shown << line.error;
    // For other actions the options are left unchecked, whatever was parsed before the outcome was
    // settled.
    if (c.action == kRun) {
      EXPECT_EQ(line.options.root, c.options.root) << shown;
      EXPECT_EQ(line.options.output_dir, c.options.output_dir) << shown;
      EXPECT_EQ(line.options.no_wait, c.options.no_wait) << shown;
      EXPECT_EQ(line.options.strict, c.options.strict) << shown;
      EXPECT_EQ(line.options.console, c.options.console) << shown;
      EXPECT_EQ(line.options.jobs, c.options.jobs) << shown;
    }
    // Rows that are not refused must leave the error empty.
    EXPECT_EQ(line.error, c.action == kRefuse ? c.error : "") << shown;
  }
}

}  // namespace
}  // namespace tarnpak
