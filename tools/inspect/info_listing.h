#pragma once

#include <cstdint>
#include <string>

#include "inspect/database_file.h"
#include "inspect/picture_sizes.h"

namespace tarnpak::inspect {

// A Palm OS date: seconds since 1 January 1904, 00:00, shown as
// "YYYY-MM-DD HH:MM:SS".
std::string PalmDate(uint32_t seconds);

// The header fields and the record list of a database, one record a line.
// "snx.pdb" (type aSNX) records are named as scripts or string banks,
// "c18.pdb" (type aC18) records as pictures, each with its size as `sizer`
// tells it (null: 160 x 120 pictures only).
void ListInfo(const DatabaseFile& file, PictureSizer* sizer, std::string& out);

// ", 160 x 120", ", 172 x 120 from the tree", ", 9520 packed bytes, size
// unknown: ...", ", does not decode: ...": how `info` shows a picture's size.
std::string PictureSizeText(const PictureFacts& facts);

}  // namespace tarnpak::inspect
