#pragma once

#include <string_view>

#include "inspect/command_line.h"

namespace tarnpak {
class Console;
class FileSystem;
}  // namespace tarnpak

namespace tarnpak::inspect {

struct ReportRequest {
  std::string_view snx_path;
  std::string_view c18_path;
  std::string_view out_dir;
  std::string_view tree;  // empty: picture sizes from the records alone
};

// `tarnpak-inspect report`: writes the static site for a pair of databases
// into out_dir (index.html at its top). Returns 0 when every file of the
// site was written, 1 when a database cannot be read or is of the wrong
// kind, or when any file cannot be written (each such file named on the
// error stream).
int RunReport(const ReportRequest& request, FileSystem& fs, Console& console, MakeDirectory make_directory);

}  // namespace tarnpak::inspect
