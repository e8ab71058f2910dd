#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "inspect/database_file.h"

namespace tarnpak {
class Console;
class FileSystem;
}  // namespace tarnpak

namespace tarnpak::inspect {

class PictureSizer;

// The file name stem of picture record `index`: its catalogue name, or
// "record_N" past the catalogue.
std::string PictureStem(uint32_t index);

// What an export did. A record whose size cannot be told is skipped with a
// note; a record that does not decode is a fault. An output that cannot be
// written ends the export: `failure` then says which and why.
struct ExportCounts {
  uint32_t written = 0;
  uint32_t empty = 0;  // pictures of no pixels: nothing to write, and nothing missed
  uint32_t skipped = 0;
  uint32_t faults = 0;
  std::string failure;
  bool Complete() const { return skipped == 0 && faults == 0 && failure.empty(); }
};

// Writes a PNG for each of the picture records `indexes` as "DIR\NAME.png",
// each at the size `sizer` gives it. Notes and faults go to the console's
// error stream, one line each.
ExportCounts ExportPictures(const DatabaseFile& c18, std::string_view dir, std::span<const uint32_t> indexes,
                            PictureSizer& sizer, FileSystem& fs, Console& console);

// Writes the pictures `indexes` onto one contact sheet; a record that cannot
// be shown is marked on the sheet and noted.
ExportCounts ExportContactSheet(const DatabaseFile& c18, std::string_view path, std::span<const uint32_t> indexes,
                                PictureSizer& sizer, FileSystem& fs, Console& console);

// Unpacks picture record `index` to one nibble per pixel at the size `sizer`
// gives it. Returns an empty string, or why the record cannot be shown
// (`fault` then tells a damaged record from one of unknown size; `empty`
// one that holds no pixels).
std::string PictureNibbles(const DatabaseFile& c18, uint32_t index, PictureSizer& sizer, std::span<uint8_t> packed,
                           int& width, int& height, std::vector<uint8_t>& nibbles, bool& fault, bool& empty);

}  // namespace tarnpak::inspect
