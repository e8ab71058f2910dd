#pragma once

#include <string>
#include <vector>

#include "inspect/database_file.h"

namespace tarnpak::inspect {

// The structural faults of a database written by the converter, one line
// each, prefixed by the file's path. An empty list means the file is sound.

// "snx.pdb": the fixed header, record offsets in bounds and in order, even
// records, unique IDs, whole instructions, jumps to instruction starts,
// catalogue numbers in range, and StringRefs at the start of a string of an
// existing bank.
void CheckSnxDatabase(const DatabaseFile& file, std::vector<std::string>& faults);

// "c18.pdb": the fixed header, offsets, even records, unique IDs, and every
// picture record decoding exactly: no 0xFE control byte, no block past the
// record, its end byte, at most the one fill byte after it.
void CheckC18Database(const DatabaseFile& file, std::vector<std::string>& faults);

}  // namespace tarnpak::inspect
