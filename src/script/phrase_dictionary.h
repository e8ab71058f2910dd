#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarnpak {

// The fixed phrases that pooled strings are shortened by: entry k stands in a
// pooled string as the one-byte phrase code kFirstPhraseCode + k. Shift-JIS
// text: speaker names with their opening bracket, the closing bracket, and
// three names alone. The order matters: a name with its bracket is tried
// before the same name alone.
inline constexpr int kPhraseCount = 15;
inline constexpr uint8_t kFirstPhraseCode = 0x11;

inline constexpr std::array<std::string_view, kPhraseCount> kPhraseDictionary = {
    "\x88\xE8\x96\xA2\x81\x75",  // 0x11 speaker prefix
    "\x90\xB0\x8D\x81\x81\x75",  // 0x12
    "\x97\x52\x88\xCB\x81\x75",  // 0x13
    "\x8F\xAD\x94\x4E\x81\x75",  // 0x14
    "\x97\x74\x8E\x71\x81\x75",  // 0x15
    "\x90\xBA\x81\x75",          // 0x16
    "\x97\xC7\x97\x53\x81\x75",  // 0x17
    "\x8D\x82\x92\xCE\x81\x75",  // 0x18
    "\x97\x46\x97\xA2\x81\x75",  // 0x19
    "\x92\x6A\x82\x60\x81\x75",  // 0x1A
    "\x88\xE8\x96\xA2\x81\x69",  // 0x1B name with an opening parenthesis
    "\x81\x76",                  // 0x1C closing bracket
    "\x88\xE8\x96\xA2",          // 0x1D bare names
    "\x97\x52\x88\xCB",          // 0x1E
    "\x90\xB0\x8D\x81",          // 0x1F
};

inline constexpr bool IsPhraseCode(uint8_t byte) {
  return byte >= kFirstPhraseCode && byte < kFirstPhraseCode + kPhraseCount;
}

}  // namespace tarnpak
