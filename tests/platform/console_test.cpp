#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace tarnpak {
namespace {

struct ChoiceCase {
  ConsoleText text;
  bool is_terminal;
  const char* locale;
  bool utf8;
};

TEST(ConsoleTest, ShowsUtf8OnlyOnAUtf8TerminalUnlessForced) {
#ifdef _WIN32
  constexpr bool kAutoOnUtf8Terminal = false;  // the console shows code page 932
#else
  constexpr bool kAutoOnUtf8Terminal = true;
#endif
  const ChoiceCase cases[] = {
      {ConsoleText::kAuto, true, "ja_JP.UTF-8", kAutoOnUtf8Terminal},
      {ConsoleText::kAuto, true, "C.utf8", kAutoOnUtf8Terminal},
      {ConsoleText::kAuto, true, "en_GB.UTF-8@euro", kAutoOnUtf8Terminal},
      {ConsoleText::kAuto, true, "UTF-8", kAutoOnUtf8Terminal},
      {ConsoleText::kAuto, false, "ja_JP.UTF-8", false},  // a pipe or a file keeps the bytes
      {ConsoleText::kAuto, true, "ja_JP.SJIS", false},
      {ConsoleText::kAuto, true, "C", false},
      {ConsoleText::kAuto, true, "de_DE.UTF-16", false},
      {ConsoleText::kAuto, true, nullptr, false},
      {ConsoleText::kSjis, true, "C.UTF-8", false},
      {ConsoleText::kUtf8, false, nullptr, true},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(ShowsUtf8(c.text, c.is_terminal, c.locale), c.utf8)
        << static_cast<int>(c.text) << " terminal " << c.is_terminal << " locale " << (c.locale ? c.locale : "(none)");
  }
}

#ifndef _WIN32

// What arrived on the terminal's other side within a few seconds, up to
// `size` bytes; less when a piece was held back.
std::string ReadArrived(int terminal, size_t size) {
  std::string got;
  while (got.size() < size) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 5000) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// The marks of a run must show while the work goes on: on a terminal whose
// locale is UTF-8, each piece reaches it converted before the next is
// written, a pair cut between two pieces included.
TEST(ConsoleTest, OnAUtf8TerminalEachPieceArrivesConvertedAtOnce) {
  int terminal = -1, user_side = -1;
  ASSERT_EQ(::openpty(&terminal, &user_side, nullptr, nullptr, nullptr), 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(user_side, &settings), 0);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as written, no CR before LF
  ASSERT_EQ(::tcsetattr(user_side, TCSANOW, &settings), 0);
  const char* saved_locale = std::getenv("LC_ALL");
  const std::string restore_locale = saved_locale != nullptr ? saved_locale : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);

  struct Piece {
    std::string written;
    std::string shown;
  };
  const Piece pieces[] = {
      {"get all string:", "get all string:"},
      {".", "."},
      {"\x83t\x83@", "\xE3\x83\x95\xE3\x82\xA1"},  // the first two characters of the missing-file text
      {"\x83", ""},                                // a lead byte waits for its trail
      {"C.\n", "\xE3\x82\xA4.\n"},
  };
  std::vector<std::string> arrived;
  std::fflush(stdout);
  const int saved_stdout = ::dup(1);
  ::dup2(user_side, 1);
  {
    StdioConsole console;  // kAuto
    for (const Piece& piece : pieces) {
      console.Out(piece.written);
      arrived.push_back(piece.shown.empty() ? "" : ReadArrived(terminal, piece.shown.size()));
    }
  }
  std::fflush(stdout);
  ::dup2(saved_stdout, 1);
  ::close(saved_stdout);
  ::close(user_side);
  ::close(terminal);
  if (saved_locale != nullptr) {
    ::setenv("LC_ALL", restore_locale.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }

  for (size_t i = 0; i < arrived.size(); ++i) EXPECT_EQ(arrived[i], pieces[i].shown) << "piece " << i;
}

#endif

}  // namespace
}  // namespace tarnpak
