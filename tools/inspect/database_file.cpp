/*
 * Reads a database file whole and parses it in place, stopping at the first failure with an error
 * that begins with the file's shown path.
 */
#include "inspect/database_file.h"

#include "platform/file_system.h"
#include "platform/sjis_text.h"

namespace tarnpak::inspect {

bool LoadDatabase(FileSystem& fs, std::string_view path, DatabaseFile& file, std::string& error) {
  file.path = std::string(path);
  file.shown_path = ToHostPath(path);
  // One byte more than the largest accepted file tells a file that is too
  // large from one that fits exactly.
  file.bytes.resize(kMaxDatabaseBytes + 1);
  const ReadResult read = fs.Read(path, file.bytes);
  const std::string reason = read.problem.empty() ? std::string() : ": " + read.problem;
  if (!read.opened) {
    // A missing file gets the bare message; other failures to open add the reason when there is
    // one.
    error = file.shown_path + ": cannot open the file" + (read.missing ? std::string() : reason);
    return false;
  }
  if (read.length < 0) {
    error = file.shown_path + ": the file could not be read" + reason;
    return false;
  }
  // The buffer must reach its final size before ParseDatabase runs: the Database points into these
  // bytes, and a later reallocation would leave it pointing at freed memory.
  file.bytes.resize(static_cast<size_t>(read.length));
  file.bytes.shrink_to_fit();
  std::string problem;
  if (!ParseDatabase(file.bytes, file.database, problem)) {
    error = file.shown_path + ": not a readable database: " + problem;
    return false;
  }
  return true;
}

std::string ShownCode(const char* code) {
  std::string shown = "\"";
  AppendShownText(shown, code, TextMode::kUtf8);
  shown += '"';
  return shown;
}

}  // namespace tarnpak::inspect
