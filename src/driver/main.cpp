/*
 * Connects the host's file system and console to RunCommandLine; parsing comes first because the
 * console is built with the text mode it yields.
 */
#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
  tarnpak::ShareOneHeapAmongThreads();
  tarnpak::StopRunCleanlyOnSignals();
  const tarnpak::CommandLine line = tarnpak::ParseCommandLine(argc, argv);
  tarnpak::HostFileSystem fs;
  tarnpak::StdioConsole console(line.options.console);
  return tarnpak::RunCommandLine(line, fs, console);
}
