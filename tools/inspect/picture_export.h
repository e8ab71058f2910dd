#pragma once

#include <string>
#include <string_view>

#include "database_file.h"

namespace tarnpak {
class Console;
class FileSystem;
}  // namespace tarnpak

namespace tarnpak::inspect {

// The file name stem of picture record `index`: its catalogue name, or
// "record_N" past the catalogue.
std::string PictureStem(uint32_t index);

// Writes one PNG per picture record as "DIR\NAME.png". `width` (0: none)
// sizes the records that are not 160 x 120. Each record that cannot be
// written gets a line on the console's error stream; returns their number.
int ExportPictures(const DatabaseFile& c18, std::string_view dir, int width, FileSystem& fs, Console& console);

// Writes every picture onto one contact sheet. Records that cannot be shown
// are marked on the sheet and reported; returns their number, or -1 when
// the sheet itself could not be written.
int ExportContactSheet(const DatabaseFile& c18, std::string_view path, int width, FileSystem& fs, Console& console);

}  // namespace tarnpak::inspect
