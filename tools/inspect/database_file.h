#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/pdb_reader.h"

namespace tarnpak {
class FileSystem;
}

namespace tarnpak::inspect {

// A database file read whole and parsed; `database` points into `bytes`.
struct DatabaseFile {
  std::string path;        // as given, for the file system
  std::string shown_path;  // in the host's form, for messages
  std::vector<uint8_t> bytes;
  Database database;
};

// Reads and parses `path`. On failure returns false with `error` naming the
// file (in the host's form) and the problem.
bool LoadDatabase(FileSystem& fs, std::string_view path, DatabaseFile& file, std::string& error);

// The text of a 4-byte header code or a name field, shown with escapes.
std::string ShownCode(const char* code);

}  // namespace tarnpak::inspect
