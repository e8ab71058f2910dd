#pragma once

#include <span>
#include <string_view>

namespace tarnpak {

class Console;

// One name slot of a built-in catalogue: a NUL-terminated name of at most
// 15 bytes, the rest zero. A slot whose first byte is '-' ends a catalogue.
struct CatalogueEntry {
  char name[16];
};

inline constexpr int kScriptCount = 162;
inline constexpr int kImageCount = 416;

// Every entry before the end mark, in stored order; entry i has the
// catalogue number i + 1.
std::span<const CatalogueEntry> ScriptCatalogue();
std::span<const CatalogueEntry> ImageCatalogue();
// The leading run of "C" names (the pictures with masks) and the range that
// ends before the first "A" name (masked and S-group pictures), found by
// their first letters.
std::span<const CatalogueEntry> MaskImageRange();
std::span<const CatalogueEntry> SGroupImageRange();

// 1-based position of `name` in `range`, comparing the whole name with the
// ASCII letters folded to lower case; 0 when nothing matches. Silent.
int FindInCatalogue(std::span<const CatalogueEntry> range, std::string_view name);

// The lookups of the rewrite phase: as FindInCatalogue over their ranges, and
// when nothing matches they print their not-found line with the name as it
// stood and return 0.
int LookupScript(const char* name, Console& console);
int LookupImage(const char* name, Console& console);
int LookupMaskImage(const char* name, Console& console);
int LookupSGroupImage(const char* name, Console& console);

}  // namespace tarnpak
