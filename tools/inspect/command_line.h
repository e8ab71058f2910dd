#pragma once

#include <string>
#include <string_view>

namespace tarnpak {
class Console;
class FileSystem;
}  // namespace tarnpak

namespace tarnpak::inspect {

// Creates a directory and any missing parents; returns an empty string or
// the system's reason.
using MakeDirectory = std::string (*)(std::string_view path);

// The whole run of `tarnpak-inspect`: returns the exit code, 0 on success,
// 1 on a fault or an unreadable file, 2 on a usage error.
int RunInspect(int argc, const char* const* argv, FileSystem& fs, Console& console, MakeDirectory make_directory);

}  // namespace tarnpak::inspect
