#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/database_file.h"

namespace tarnpak {
class Console;
class FileSystem;
}  // namespace tarnpak

namespace tarnpak::inspect {

// The file name stem of picture record `index`: its catalogue name, or
// "record_N" past the catalogue.
std::string PictureStem(uint32_t index);

// What an export did. A record whose size cannot be told (it is not
// 160 x 120 and no width fits, or it holds no pixels) is skipped with a
// note; a record that does not decode, or a file that cannot be written, is
// a fault.
struct ExportCounts {
  uint32_t written = 0;
  uint32_t skipped = 0;
  uint32_t faults = 0;
};

// Writes a PNG for picture record `only` (or for every record when `only` is
// past the records) as "DIR\NAME.png". `width` (0: none) sizes the records
// that are not 160 x 120. Notes and faults go to the console's error stream,
// one line each.
ExportCounts ExportPictures(const DatabaseFile& c18, std::string_view dir, int width, uint32_t only, FileSystem& fs,
                            Console& console);

// Writes every picture onto one contact sheet; a record that cannot be shown
// is marked on the sheet and noted (skipped, or a fault when it does not
// decode). A sheet that cannot be written is one more fault.
ExportCounts ExportContactSheet(const DatabaseFile& c18, std::string_view path, int width, FileSystem& fs,
                                Console& console);

}  // namespace tarnpak::inspect
