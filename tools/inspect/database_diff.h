#pragma once

#include <string>
#include <vector>

#include "inspect/database_file.h"

namespace tarnpak::inspect {

// What changed from one conversion to the next, for two databases of the
// same kind, one line each (an instruction that differs adds its two
// listing lines):
//   header fields that differ;
//   records added, removed or changed, named by script or picture;
//   for a changed script, the first instruction whose listing differs
//   (texts compared, not StringRefs, which move when other texts change);
//   for string banks, the texts added and removed;
//   for a changed picture, how many pixels changed (or how its size did).
struct DatabaseDiff {
  std::vector<std::string> lines;
  size_t added = 0;
  size_t removed = 0;
  size_t changed = 0;
  size_t strings_added = 0;
  size_t strings_removed = 0;
  bool header_differs = false;
  bool Differ() const { return header_differs || added + removed + changed + strings_added + strings_removed > 0; }
};

// Returns an empty string, or why the two cannot be compared (kinds that
// differ, a kind the tool does not know, a malformed record list).
std::string DiffDatabases(const DatabaseFile& old_file, const DatabaseFile& new_file, DatabaseDiff& diff);

}  // namespace tarnpak::inspect
