#pragma once

// Where the files of the data tree lie, and what the run prints when one is
// missing. Every path the run opens is built here, so the path-length check
// measures exactly the paths that are later opened.

#include <string>
#include <string_view>

namespace tarnpak {

// ROOT\snx\NAME.snx
std::string ScriptPath(std::string_view root, std::string_view name);
// ROOT\c18\NAME.c18
std::string PicturePath(std::string_view root, std::string_view name);
// ROOT\c18\NAMEm.c18, the longest path of a picture.
std::string MaskPath(std::string_view root, std::string_view name);

// "ファイルが見つかりません" (a file is missing), Shift-JIS bytes. The script
// phases follow it with ".\n", the image phase with "[PATH].\n".
// Laid out by hand: a hex escape runs on through hex digits, so the literal splits before the "C".
// clang-format off
inline constexpr std::string_view kFileNotFoundText =
    "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// clang-format on

}  // namespace tarnpak
