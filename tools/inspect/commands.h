#pragma once

// The subcommands of `tarnpak-inspect`, each given its parsed command line.

#include <string>
#include <string_view>
#include <vector>

#include "inspect/command_line.h"
#include "platform/sjis_text.h"

namespace tarnpak {
class Console;
class FileSystem;
}  // namespace tarnpak

namespace tarnpak::inspect {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFault = 1;  // the command did not do its job
inline constexpr int kExitUsage = 2;  // a bad command line (and diff's trouble)

struct Arguments {
  TextMode mode = TextMode::kUtf8;
  bool json = false;
  std::string tree;                     // --tree DATA_ROOT
  int width = 0;                        // --width N
  std::vector<std::string> sizes;       // --size NAME=WxH, as given
  std::vector<std::string_view> words;  // the command and its operands
};

// What every command is handed.
struct CommandContext {
  const Arguments& args;
  FileSystem& fs;
  Console& console;
  MakeDirectory make_directory;
};

int RunInfo(const CommandContext& context);
int RunScripts(const CommandContext& context);
int RunStrings(const CommandContext& context);
int RunPictures(const CommandContext& context);
int RunSheet(const CommandContext& context);
int RunCheck(const CommandContext& context);
int RunDump(const CommandContext& context);
int RunExtract(const CommandContext& context);
int RunDiff(const CommandContext& context);
int RunReportCommand(const CommandContext& context);

}  // namespace tarnpak::inspect
