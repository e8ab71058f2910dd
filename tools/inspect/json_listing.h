#pragma once

// The listings as JSON documents, one per command; docs/inspect.md gives
// their shapes. Text is UTF-8 (phrase codes expanded); each text also comes
// with its stored bytes in hex, so nothing is lost in the conversion.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "inspect/database_file.h"

namespace tarnpak::inspect {

class PictureSizer;
struct SnxDatabase;
struct PairCheck;

// Shift-JIS bytes as UTF-8 text; a byte or pair with no character becomes
// U+FFFD. Control bytes stay as they are (JSON escapes them).
std::string SjisToUtf8(std::string_view text);
// Bytes as lower-case hex digits, two a byte.
std::string HexBytes(std::string_view bytes);

nlohmann::ordered_json InfoJson(const DatabaseFile& file, PictureSizer& sizer);
nlohmann::ordered_json StringsJson(const DatabaseFile& file, const SnxDatabase& snx);
nlohmann::ordered_json ScriptsJson(const DatabaseFile& file, const SnxDatabase& snx, std::span<const uint32_t> indexes);
nlohmann::ordered_json CheckJson(const PairCheck& check);

// The document as the tool prints it: indented by two, one final newline.
std::string JsonText(const nlohmann::ordered_json& document);

}  // namespace tarnpak::inspect
