#pragma once

namespace tarnpak {

class Console;
class FileSystem;

// The whole run of `tarnpak snx_path`: returns the process's exit code.
// Fatal conditions are reported on the console's error stream here.
int RunTarnpak(int argc, const char* const* argv, FileSystem& fs, Console& console);

}  // namespace tarnpak
