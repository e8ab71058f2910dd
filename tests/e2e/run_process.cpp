#include "e2e/run_process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tarnpak::e2e {
namespace {

// Single quotes keep every byte of a path as it is for the shell.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProcessResult RunIn(const std::string& directory, const std::string& program, const std::string& argument) {
  return RunIn(directory, program, std::vector<std::string>{argument});
}

ProcessResult RunIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments) {
  const std::string out = directory + "/.stdout", err = directory + "/.stderr";
  std::string command = "cd ";
  command.append(Quote(directory)).append(" && ").append(Quote(program));
  for (const std::string& argument : arguments) command.append(" ").append(Quote(argument));
  command.append(" </dev/null >").append(Quote(out)).append(" 2>").append(Quote(err));
  const int status = std::system(command.c_str());
  ProcessResult result;
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = Slurp(out);
  result.err = Slurp(err);
  return result;
}

}  // namespace tarnpak::e2e
