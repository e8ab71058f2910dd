/*
 * Turns Shift-JIS bytes into UTF-8 or into printable text, walking them left to right and taking a
 * lead byte together with the trail byte after it. The converter with state takes a text in
 * pieces: it carries a lead that ends one piece over to the next, so Finish must follow the last
 * piece. The other walker needs the whole text at once and escapes quotes, backslashes and control
 * bytes as well. Both look pairs up in one table and write bytes without a character as hex
 * escapes.
 */
#include "platform/sjis_text.h"

#include <cstddef>

namespace tarnpak {
namespace {

bool IsLead(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
bool IsTrail(uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }
bool IsHalfWidthKatakana(uint8_t byte) { return byte >= 0xA1 && byte <= 0xDF; }

// Leads 0x81-0x9F give rows 0-30 and 0xE0-0xFC rows 31-59; trails skip 0x7F, so columns run 0-187.
// Pair 0x82 0xA0 is row 1, column 95. Both bytes must have passed IsLead and IsTrail, or the index
// leaves this grid.
uint16_t PairCodePoint(uint8_t lead, uint8_t trail) {
  const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  const int column = trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
  return kSjisPairTable[row * kSjisTrailCount + column];
}

void AppendEscape(std::string& out, uint8_t byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// One single-byte character: ASCII shown as itself unless it needs an
// escape; anything else is shown by `mode`.
void AppendSingle(std::string& out, uint8_t byte, TextMode mode) {
  if (byte == '"' || byte == '\\') {
    out += '\\';
    out += static_cast<char>(byte);
  } else if (byte < 0x20 || byte == 0x7F) {
    AppendEscape(out, byte);
  } else if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else if (IsHalfWidthKatakana(byte)) {
    if (mode == TextMode::kRaw) {
      out += static_cast<char>(byte);
    } else {
      AppendUtf8(out, 0xFF61u + (byte - 0xA1u));  // JIS X 0201 katakana, U+FF61 to U+FF9F
    }
  } else {
    AppendEscape(out, byte);  // 0x80, 0xA0, 0xFD-0xFF, or a lead without its trail
  }
}

// A lead and trail byte in UTF-8, or as two escapes when the pair has no
// character.
void AppendPair(std::string& out, uint8_t lead, uint8_t trail) {
  if (const uint16_t code_point = PairCodePoint(lead, trail); code_point != 0) {
    AppendUtf8(out, code_point);
  } else {
    AppendEscape(out, lead);
    AppendEscape(out, trail);
  }
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    // U+FF61 becomes EF BD A1.
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

void SjisToUtf8::Append(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  // An empty piece leaves the lead waiting.
  if (waiting_lead_ >= 0 && n > 0) {
    const auto lead = static_cast<uint8_t>(waiting_lead_);
    waiting_lead_ = -1;
    if (IsTrail(bytes[0])) {
      AppendPair(out, lead, bytes[0]);
      i = 1;
    } else {
      // The new byte is not used up here; the loop below reads it afresh.
      AppendEscape(out, lead);
    }
  }
  while (i < n) {
    const uint8_t byte = bytes[i];
    // Quotes, backslashes and control bytes pass unchanged here, unlike in AppendShownText.
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
    } else if (!IsLead(byte)) {
      AppendSingle(out, byte, TextMode::kUtf8);
      ++i;
    } else if (i + 1 == n) {
      waiting_lead_ = byte;
      ++i;
    } else if (IsTrail(bytes[i + 1])) {
      AppendPair(out, byte, bytes[i + 1]);
      i += 2;
    } else {
      // Only the lead is escaped, so in 0x81 0x0A the line break survives.
      AppendEscape(out, byte);
      ++i;
    }
  }
}

void SjisToUtf8::Finish(std::string& out) {
  if (waiting_lead_ >= 0) AppendEscape(out, static_cast<uint8_t>(waiting_lead_));
  waiting_lead_ = -1;
}

void AppendShownText(std::string& out, std::string_view text, TextMode mode) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t byte = bytes[i];
    // Pairs are tested first because a trail may be 0x5C, which alone would be escaped as a
    // backslash.
    if (!IsLead(byte) || i + 1 >= n || !IsTrail(bytes[i + 1])) {
      AppendSingle(out, byte, mode);
      ++i;
      continue;
    }
    const uint8_t trail = bytes[i + 1];
    if (mode == TextMode::kRaw) {
      out += static_cast<char>(byte);
      out += static_cast<char>(trail);
    } else {
      AppendPair(out, byte, trail);
    }
    i += 2;
  }
}

}  // namespace tarnpak
