#include "platform/sjis_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnpak {
namespace {

struct TextCase {
  const char* what;
  std::string_view sjis;
  const char* utf8;
  const char* raw;
};

// Shift-JIS in, the two display forms out.
const TextCase kCases[] = {
    {"ascii", "Hello 12", "Hello 12", "Hello 12"},
    {"hiragana", "\x82\xA0\x82\xF1", "\xE3\x81\x82\xE3\x82\x93", "\x82\xA0\x82\xF1"},  // あん
    {"kanji", "\x88\xE8\x96\xA2", "\xE9\x83\x81\xE6\x9C\xAA", "\x88\xE8\x96\xA2"},     // 郁未
    {"full-width letter", "\x82\x60", "\xEF\xBC\xA1", "\x82\x60"},                     // Ａ
    {"cp932 wave dash", "\x81\x60", "\xEF\xBD\x9E", "\x81\x60"},                       // U+FF5E
    {"NEC circled digit", "\x87\x40", "\xE2\x91\xA0", "\x87\x40"},                     // ①
    {"trail byte 0x5C is no backslash", "\x83\x5C", "\xE3\x82\xBD", "\x83\x5C"},       // ソ
    {"half-width katakana", "\xB1\xDF", "\xEF\xBD\xB1\xEF\xBE\x9F", "\xB1\xDF"},       // ｱﾟ
    {"unmapped pair", "\x85\x40", "\\x85\\x40", "\x85\x40"},
    {"lead byte at the end", "A\x88", "A\\x88", "A\\x88"},
    {"lead byte before a non-trail", "\x88\x20", "\\x88 ", "\\x88 "},
    {"bytes that begin nothing", "\x80\xA0\xFD", "\\x80\\xa0\\xfd", "\\x80\\xa0\\xfd"},
    {"control bytes", std::string_view("\x02\x00\x05\n", 4), "\\x02\\x00\\x05\\x0a", "\\x02\\x00\\x05\\x0a"},
    {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c", "a\\\"b\\\\c"},
};

TEST(SjisTextTest, ShowsEachKindOfCharacterInBothModes) {
  for (const TextCase& c : kCases) {
    std::string utf8, raw;
    AppendShownText(utf8, c.sjis, TextMode::kUtf8);
    AppendShownText(raw, c.sjis, TextMode::kRaw);
    EXPECT_EQ(utf8, c.utf8) << c.what;
    EXPECT_EQ(raw, c.raw) << c.what;
  }
}

TEST(SjisTextTest, TableCoversTheRowsGameTextUses) {
  // Every pair of hiragana (0x829F-0x82F1), katakana (0x8340-0x8396) and
  // level-1 kanji (0x889F-0x9872) rows converts to a character.
  const auto count_unmapped = [](uint8_t lead, uint8_t first_trail, uint8_t last_trail) {
    int unmapped = 0;
    for (int trail = first_trail; trail <= last_trail; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      std::string shown;
      AppendShownText(shown, std::string_view(pair, 2), TextMode::kUtf8);
      if (shown.find("\\x") != std::string::npos) ++unmapped;
    }
    return unmapped;
  };
  EXPECT_EQ(count_unmapped(0x82, 0x9F, 0xF1), 0);
  EXPECT_EQ(count_unmapped(0x83, 0x40, 0x96), 0);
  for (uint8_t lead = 0x89; lead <= 0x97; ++lead) EXPECT_EQ(count_unmapped(lead, 0x40, 0xFC), 0) << int{lead};
}

struct StreamCase {
  const char* what;
  std::vector<std::string_view> pieces;  // as the console receives them
  std::string_view utf8;
};

// Console text: line ends and paths pass, nothing is dropped, and a pair may
// be cut between two pieces.
const StreamCase kStreamCases[] = {
    {"marks and a line end", {"get all string:", ".", ".", "o", "\n"}, "get all string:..o\n"},
    // Laid out by hand: a hex escape runs on through hex digits, so adjacent literals keep the byte after one apart.
    // clang-format off
    {"missing-file text", {"\x83t\x83@\x83" "C\x83\x8B.\n"}, "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.\n"},
    {"path with backslashes", {"[data\\c18\\A.c18]"}, "[data\\c18\\A.c18]"},
    {"control bytes and quotes pass", {std::string_view("\t\"\x00", 3)}, std::string_view("\t\"\x00", 3)},
    {"pair cut between pieces", {"A\x82", "\xA0" "B"}, "A\xE3\x81\x82" "B"},
    // clang-format on
    {"lead byte before a non-trail piece", {"\x82", "\n"}, "\\x82\n"},
    {"lead byte left at the end", {"x\x88"}, "x\\x88"},
    {"unmapped pair and stray bytes", {"\x85\x40\x80\xFD"}, "\\x85\\x40\\x80\\xfd"},
    {"half-width katakana", {"\xB1"}, "\xEF\xBD\xB1"},
};

TEST(SjisTextTest, ConvertsConsoleTextPieceByPiece) {
  for (const StreamCase& c : kStreamCases) {
    SjisToUtf8 converter;
    std::string out;
    for (const std::string_view piece : c.pieces) converter.Append(out, piece);
    converter.Finish(out);
    EXPECT_EQ(out, c.utf8) << c.what;
  }
}

}  // namespace
}  // namespace tarnpak
