#pragma once

// The host's half of HostFileSystem: what differs between POSIX systems and
// Windows, one file each (host_files_posix.cpp, host_files_windows.cpp), and
// the temporary-file helpers both use. Only the platform's file-system
// sources include this header.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/stop_signals.h"

namespace tarnpak {

struct HostFileSystem::StagedFile {
  std::string target;    // host path of the file to replace: a symbolic link's final target
  std::string temp;      // host path of the named temporary; empty while it has no name
  intptr_t handle = -1;  // descriptor of a temporary without a name (Linux O_TMPFILE)
  int removal_slot = -1;
  bool had_older = false;  // a file stood at `target` when the content was staged
};

namespace host {

// Per host.
uint64_t ProcessId();
std::string LastReason();  // the system's reason for the last failed call
bool LastWasExisting();    // whether that call failed because its file was there
bool MakeLink(const std::string& existing, const std::string& name);
bool MoveOver(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);
// Makes the moves into each directory of these files durable, each directory once.
void SyncDirectoriesOf(std::span<const HostFileSystem::StagedFile> files);
PathKind KindOfHost(const std::string& host);
ReadResult ReadHost(const std::string& host, std::span<uint8_t> buffer);
// Finds the file `name` stands for, checks that it can take new content and
// writes the content to a temporary beside it.
std::string WriteStaged(std::string_view name, FileRegions regions, HostFileSystem::StagedFile& staged);
// Gives a temporary without a name its name beside the target, the step
// before the move; closes the descriptor of one that is discarded.
std::string NameTemporary(HostFileSystem::StagedFile& staged);
void CloseTemporary(HostFileSystem::StagedFile& staged);

// Shared (file_system.cpp).
std::string TemporaryName(const std::string& target);
void DropTemporary(std::string& temp, int& slot);

inline constexpr int kNameAttempts = 16;

// Makes a new file under a fresh temporary name through `create`, which
// returns false on failure with the system's error set. Registers it for
// removal on a stop. Returns an empty string or the reason.
template <typename Create>
std::string CreateUniquely(const std::string& target, std::string& temp, int& slot, Create create) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    StopSignalHold hold;
    const std::string name = TemporaryName(target);
    if (create(name)) {
      temp = name;
      slot = AddRemovalOnStop(name.c_str());
      return {};
    }
    if (!LastWasExisting()) return LastReason();
  }
  return "no free temporary name beside " + target;
}

}  // namespace host
}  // namespace tarnpak
