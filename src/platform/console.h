#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/compiler.h"
#include "platform/sjis_text.h"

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
  // Whether the two streams may end up in one place (one terminal, file or
  // pipe), where the order between them shows. Elsewhere a console may hold
  // back the one while it writes the other.
  virtual bool StreamsMeet() const { return true; }

  // printf-style convenience over Out.
  void Printf(const char* format, ...) TARNPAK_PRINTF_FORMAT(2, 3);
};

// printf-style formatting into a string.
std::string FormatText(const char* format, ...) TARNPAK_PRINTF_FORMAT(1, 2);

// How the run's texts reach standard output: as their Shift-JIS bytes, or
// converted to UTF-8. kAuto converts only for a terminal on a host whose
// locale is UTF-8 (never on Windows, whose console shows code page 932), so
// that pipes and files always get the bytes as they stand.
enum class ConsoleText : uint8_t { kAuto, kSjis, kUtf8 };

// What kAuto (or a forced choice) comes to, given whether standard output is
// a terminal and the locale's name (LC_ALL, else LC_CTYPE, else LANG; null
// or empty when none is set).
bool ShowsUtf8(ConsoleText text, bool is_terminal, const char* locale);

// The process's own standard streams.
class StdioConsole final : public Console {
 public:
  explicit StdioConsole(ConsoleText text = ConsoleText::kAuto);
  ~StdioConsole() override;
  StdioConsole(const StdioConsole&) = delete;
  StdioConsole& operator=(const StdioConsole&) = delete;

  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
  void WaitForKey() override;
  bool StreamsMeet() const override { return streams_meet_; }

 private:
  bool utf8_ = false;
  bool streams_meet_ = true;
  SjisToUtf8 converter_;
  std::string converted_;  // reused for every piece
};

}  // namespace tarnpak
