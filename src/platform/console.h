#pragma once

#include <string>
#include <string_view>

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
  // Makes everything written so far visible. A console that holds output
  // back to write it in fewer system calls writes it now; the run calls this
  // before it waits for work that may take a while.
  virtual void Flush() {}

  // printf-style convenience over Out.
  void Printf(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
};

// printf-style formatting into a string.
std::string FormatText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The process's own standard streams.
class StdioConsole final : public Console {
 public:
  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
  void WaitForKey() override;
};

}  // namespace tarnpak
