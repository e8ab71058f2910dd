#pragma once

#include <cstdint>
#include <string>

#include "inspect/database_file.h"

namespace tarnpak::inspect {

// A Palm OS date: seconds since 1 January 1904, 00:00, shown as
// "YYYY-MM-DD HH:MM:SS".
std::string PalmDate(uint32_t seconds);

// The header fields and the record list of a database, one record a line.
// "snx.pdb" (type aSNX) records are named as scripts or string banks,
// "c18.pdb" (type aC18) records as pictures.
void ListInfo(const DatabaseFile& file, std::string& out);

}  // namespace tarnpak::inspect
