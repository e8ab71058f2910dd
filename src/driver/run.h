#pragma once

namespace tarnpak {

class Console;
class FileSystem;
struct CommandLine;

// The whole run of `tarnpak [OPTIONS] DATA_ROOT`: returns the process's exit
// code. Fatal conditions are reported on the console's error stream here.
// Both databases are replaced together at the end of a completed run, or
// neither is; the output directory's lock is held until then.
int RunTarnpak(int argc, const char* const* argv, FileSystem& fs, Console& console);

// The same for a command line already read, so that the caller can set up
// its console as the command line asks.
int RunCommandLine(const CommandLine& line, FileSystem& fs, Console& console);

// A stop signal (Ctrl-C, SIGTERM, SIGHUP, a closed standard output) ends the
// process with one line on standard error, the older databases kept and no
// temporary file left. For the process's entry point, before the run.
void StopRunCleanlyOnSignals();

}  // namespace tarnpak
