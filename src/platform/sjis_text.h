#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnpak {

// The double-byte part of code page 932: leads 0x81-0x9F and 0xE0-0xFC,
// trails 0x40-0x7E and 0x80-0xFC. Entry (lead index, trail index) holds the
// Unicode code point of the pair, 0 for a pair with no character.
inline constexpr int kSjisLeadCount = 60;
inline constexpr int kSjisTrailCount = 188;
extern const uint16_t kSjisPairTable[kSjisLeadCount * kSjisTrailCount];

// How message text reaches the terminal: converted to UTF-8, or as the
// Shift-JIS bytes that the game stores.
enum class TextMode : uint8_t { kUtf8, kRaw };

// Appends `text` (Shift-JIS bytes) to `out` for display inside double
// quotes. Control bytes, '"' and a lone '\' become escapes (\xNN, \", \\) in
// both modes, so that a line always shows where a string ends and what the
// invisible bytes were. In UTF-8 mode every character is converted; a pair
// or byte with no character is shown as \xNN escapes.
void AppendShownText(std::string& out, std::string_view text, TextMode mode);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, uint32_t code_point);

// Turns console text (Shift-JIS bytes, written piece by piece) into UTF-8 for
// a terminal. Bytes below 0x80 pass as they are, line ends and paths
// included; a byte or pair with no character becomes \xNN escapes, so
// nothing is dropped. A lead byte at the end of one piece waits for its
// trail in the next.
class SjisToUtf8 {
 public:
  void Append(std::string& out, std::string_view text);
  // Appends a lead byte still waiting, as an escape.
  void Finish(std::string& out);

 private:
  int waiting_lead_ = -1;
};

}  // namespace tarnpak
