#include "driver/run.h"
#include "platform/console.h"
#include "platform/file_system.h"

int main(int argc, char** argv) {
  tarnpak::StopRunCleanlyOnSignals();
  tarnpak::HostFileSystem fs;
  tarnpak::StdioConsole console;
  return tarnpak::RunTarnpak(argc, argv, fs, console);
}
