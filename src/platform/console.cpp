#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnpak {
namespace {

TARNPAK_PRINTF_FORMAT(1, 0)
std::string FormatArgs(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(needed));
  return text;
}

bool StdoutIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

// Standard output and standard error meet on a terminal, or when they are
// one file or pipe (as 2>&1 makes them). Windows: taken to meet always.
bool StandardStreamsMeet() {
#ifdef _WIN32
  return true;
#else
  if (isatty(STDOUT_FILENO) != 0 || isatty(STDERR_FILENO) != 0) return true;
  struct stat out {
  }, err{};
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return true;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
#endif
}

// The locale that decides the character set: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty.
const char* LocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// "ja_JP.UTF-8", "C.utf8", "en_US.UTF-8@euro": the codeset follows the dot;
// a name without one ("UTF-8", as some hosts set LC_CTYPE) is the codeset.
[[maybe_unused]] bool NamesUtf8(std::string_view locale) {  // not called on Windows
  const size_t dot = locale.find('.');
  std::string codeset;
  for (const char c : dot == std::string_view::npos ? locale : locale.substr(dot + 1)) {
    if (c == '@') break;
    if (c != '-') codeset += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return codeset == "utf8";
}

}  // namespace

bool ShowsUtf8(ConsoleText text, bool is_terminal, const char* locale) {
  switch (text) {
    case ConsoleText::kSjis: return false;
    case ConsoleText::kUtf8: return true;
    case ConsoleText::kAuto: break;
  }
#ifdef _WIN32
  (void)is_terminal;
  (void)locale;
  return false;
#else
  return is_terminal && locale != nullptr && NamesUtf8(locale);
#endif
}

void Console::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatArgs(format, args);
  va_end(args);
  Out(text);
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatArgs(format, args);
  va_end(args);
  return text;
}

StdioConsole::StdioConsole(ConsoleText text)
    : utf8_(ShowsUtf8(text, StdoutIsTerminal(), LocaleName())), streams_meet_(StandardStreamsMeet()) {}

StdioConsole::~StdioConsole() {
  if (!utf8_) return;
  converted_.clear();
  converter_.Finish(converted_);
  std::fwrite(converted_.data(), 1, converted_.size(), stdout);
  std::fflush(stdout);
}

void StdioConsole::Out(std::string_view text) {
  if (utf8_) {
    converted_.clear();
    converter_.Append(converted_, text);
    text = converted_;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void StdioConsole::Err(std::string_view text) {
  std::fflush(stdout);  // keep the two streams in order on a shared terminal
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void StdioConsole::WaitForKey() { (void)std::getchar(); }

}  // namespace tarnpak
