#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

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

}  // namespace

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

void StdioConsole::Out(std::string_view text) {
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
