#include "platform/console.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarnpak
