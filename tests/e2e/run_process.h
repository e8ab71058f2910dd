#pragma once

#include <string>
#include <vector>

namespace tarnpak::e2e {

struct ProcessResult {
  int exit_code = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs `command` with its arguments in `directory`, standard input from
// /dev/null, and collects both output streams.
ProcessResult RunIn(const std::string& directory, const std::string& program, const std::string& argument);
ProcessResult RunIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tarnpak::e2e
