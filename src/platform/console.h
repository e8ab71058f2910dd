#pragma once

#include <string>
#include <string_view>

#include "platform/compiler.h"

namespace tarnpak {

// Where the run talks to its user. Standard output carries the run's own
// texts (Shift-JIS bytes, exactly as they stand); standard error carries our
// diagnostics. Tests substitute a recording console.
class Console {
 public:
  virtual ~Console() = default;

  // Writes to standard output and makes it visible at once, so that progress
  // marks appear while the work happens.
  virtual void Out(std::string_view text) = 0;
  // Writes one diagnostic to standard error.
  virtual void Err(std::string_view text) = 0;
  // Waits for one character of input; returns at once at end of input.
  virtual void WaitForKey() = 0;

  // printf-style convenience over Out.
  void Printf(const char* format, ...) TARNPAK_PRINTF_FORMAT(2, 3);
};

// printf-style formatting into a string.
std::string FormatText(const char* format, ...) TARNPAK_PRINTF_FORMAT(1, 2);

// The process's own standard streams.
class StdioConsole final : public Console {
 public:
  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
  void WaitForKey() override;
};

}  // namespace tarnpak
