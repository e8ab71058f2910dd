#pragma once

#include <stdexcept>
#include <string>

namespace tarnpak {

// A condition that ends the run with exit code 1 before any further output
// file is touched. The message names the file and the problem; the entry
// point prints it to standard error.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tarnpak
