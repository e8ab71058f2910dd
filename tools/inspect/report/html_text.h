#pragma once

#include <string>
#include <string_view>

namespace tarnpak::inspect {

// Appends `text` with the five characters that HTML gives a meaning to
// (& < > " ') written as character references, safe in element content and
// in quoted attribute values alike.
void AppendEscaped(std::string& out, std::string_view text);

// Appends stored message bytes (Shift-JIS, phrase codes unexpanded) as the
// reader sees them: phrases expanded, converted to UTF-8, control bytes and
// unconvertible bytes as \xNN escapes, all of it HTML-escaped.
void AppendMessageHtml(std::string& out, std::string_view stored);

// Appends bytes that carry no phrase codes (inline text, header fields) the
// same way.
void AppendTextHtml(std::string& out, std::string_view sjis);

}  // namespace tarnpak::inspect
