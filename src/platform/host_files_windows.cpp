#include "platform/host_files.h"

// The Windows half of HostFileSystem.

#include <algorithm>

#ifndef NOMINMAX
#define NOMINMAX  // keep std::min usable
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tarnpak {
namespace host {

uint64_t ProcessId() { return GetCurrentProcessId(); }

std::string WindowsReason(DWORD error) {
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 sizeof text, nullptr);
  std::string reason(text, n);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

std::string LastReason() { return WindowsReason(GetLastError()); }
bool LastWasExisting() {
  const DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}
bool MakeLink(const std::string& existing, const std::string& name) {
  return CreateHardLinkA(name.c_str(), existing.c_str(), nullptr) != 0;
}
// Windows' rename refuses an existing target; only the replace-existing move
// takes its place in one step, and write-through returns once the move itself
// is on the disk.
bool MoveOver(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }
void SyncDirectoriesOf(std::span<const HostFileSystem::StagedFile>) {}  // MOVEFILE_WRITE_THROUGH has done it

PathKind KindOfHost(const std::string& host) {
  const DWORD attributes = GetFileAttributesA(host.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
    return missing ? PathKind::kMissing : PathKind::kUnreachable;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kDirectory : PathKind::kOther;
}

// Refuses what is not a plain file on a disk before anything is read from it:
// a directory, a device, a pipe.
ReadResult ReadHost(const std::string& host, std::span<uint8_t> buffer) {
  ReadResult result;
  const DWORD attributes = GetFileAttributesA(host.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    result.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    result.problem = WindowsReason(error);
    return result;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    result.problem = "Is a directory";
    return result;
  }
  const HANDLE file = CreateFileA(host.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    result.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    result.problem = WindowsReason(error);
    return result;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    result.problem = "Is a device or a pipe, not a regular file";
    return result;
  }
  result.opened = true;
  size_t got = 0;
  while (got < buffer.size()) {
    const DWORD step = static_cast<DWORD>(std::min<size_t>(buffer.size() - got, size_t{1} << 30));
    DWORD n = 0;
    if (!ReadFile(file, buffer.data() + got, step, &n, nullptr)) {
      result.problem = LastReason();
      result.length = -1;
      break;
    }
    if (n == 0) break;
    got += n;
  }
  if (result.length == 0) result.length = static_cast<int64_t>(got);
  CloseHandle(file);
  return result;
}

// Why the target cannot take new content, or an empty string.
std::string CheckTarget(const std::string& target, bool& had_older) {
  const DWORD attributes = GetFileAttributesA(target.c_str());
  had_older = attributes != INVALID_FILE_ATTRIBUTES;
  if (!had_older) return {};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "Is a directory";
  if (attributes & FILE_ATTRIBUTE_READONLY) return WindowsReason(ERROR_ACCESS_DENIED);
  return {};
}

std::string WriteTemporary(HostFileSystem::StagedFile& staged, FileRegions regions) {
  HANDLE file = INVALID_HANDLE_VALUE;
  // CREATE_NEW refuses a file that is already there, so a stale temporary of
  // someone else is never written into or removed.
  std::string reason = CreateUniquely(staged.target, staged.temp, staged.removal_slot, [&](const std::string& name) {
    file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
  });
  if (!reason.empty()) return reason;
  DWORD error = ERROR_SUCCESS;
  for (const auto& region : regions) {
    const uint8_t* data = region.data();
    size_t left = region.size();
    while (left > 0 && error == ERROR_SUCCESS) {
      // One WriteFile moves at most 4 GiB - 1 bytes; 1 GiB steps stay well inside that.
      const DWORD step = static_cast<DWORD>(std::min<size_t>(left, size_t{1} << 30));
      DWORD written = 0;
      if (!WriteFile(file, data, step, &written, nullptr)) {
        error = GetLastError();
      } else if (written == 0) {
        error = ERROR_DISK_FULL;
      }
      data += written;
      left -= written;
    }
  }
  if (error == ERROR_SUCCESS && !FlushFileBuffers(file)) error = GetLastError();
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  return error == ERROR_SUCCESS ? std::string() : WindowsReason(error);
}

std::string WriteStaged(std::string_view name, FileRegions regions, HostFileSystem::StagedFile& staged) {
  staged.target = ToHostPath(name);
  std::string reason = CheckTarget(staged.target, staged.had_older);
  if (reason.empty()) reason = WriteTemporary(staged, regions);
  return reason;
}

// Every temporary here has its name from the start.
std::string NameTemporary(HostFileSystem::StagedFile&) { return {}; }
void CloseTemporary(HostFileSystem::StagedFile&) {}

}  // namespace host

using host::WindowsReason;

LockResult HostFileSystem::Lock(std::string_view name) {
  LockResult result;
  const std::string path = ToHostPath(name);
  // Deleted when the last handle closes, also when the process dies: a dead
  // run leaves neither a lock nor its file.
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    result.busy = error == ERROR_SHARING_VIOLATION;
    result.problem = WindowsReason(error);
    return result;
  }
  OVERLAPPED whole = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    result.busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    result.problem = WindowsReason(error);
    return result;
  }
  lock_ = {path, reinterpret_cast<intptr_t>(file), -1};
  result.taken = true;
  return result;
}

void HostFileSystem::Unlock() {
  if (lock_.handle == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(lock_.handle));
  lock_ = {};
}

}  // namespace tarnpak
