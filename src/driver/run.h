#pragma once

namespace tarnpak {

class Console;
class FileSystem;
struct CommandLine;

// The whole run of `tarnpak [OPTIONS] DATA_ROOT`: returns the process's exit
// code. Fatal conditions are reported on the console's error stream here.
int RunTarnpak(int argc, const char* const* argv, FileSystem& fs, Console& console);

// The same for a command line already read, so that the caller can set up
// its console as the command line asks.
int RunCommandLine(const CommandLine& line, FileSystem& fs, Console& console);

}  // namespace tarnpak
