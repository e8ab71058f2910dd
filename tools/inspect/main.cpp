/*
 * Starts the inspector: main gives RunInspect the arguments, host file system, console and a
 * directory-making callback, which returns an empty string on success, and exits with its result.
 */
#include <filesystem>
#include <system_error>

#include "inspect/command_line.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace {

std::string MakeHostDirectory(std::string_view path) {
  std::error_code error;
  std::filesystem::create_directories(tarnpak::ToHostPath(path), error);
  return error ? error.message() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  tarnpak::HostFileSystem fs;
  tarnpak::StdioConsole console;
  return tarnpak::inspect::RunInspect(argc, argv, fs, console, MakeHostDirectory);
}
