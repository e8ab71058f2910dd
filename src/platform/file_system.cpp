#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <algorithm>

#ifndef NOMINMAX
#define NOMINMAX  // keep std::min usable
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnpak {

std::string ToHostPath(std::string_view path) {
  std::string host(path);
#ifndef _WIN32
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
#endif
  return host;
}

ReadResult HostFileSystem::Read(std::string_view path, std::span<uint8_t> buffer) {
  const std::string host = ToHostPath(path);
  std::FILE* file = std::fopen(host.c_str(), "rb");
  if (file == nullptr) return {};
  ReadResult result{true, 0};
  const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
  result.length = std::ferror(file) ? -1 : static_cast<int64_t>(got);
  std::fclose(file);
  return result;
}

PathKind HostFileSystem::KindOf(std::string_view path) {
  const std::string host = ToHostPath(path);
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(host.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
    return missing ? PathKind::kMissing : PathKind::kUnreachable;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kDirectory : PathKind::kOther;
#else
  struct stat status {};
  if (::stat(host.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kUnreachable;
  }
  return S_ISDIR(status.st_mode) ? PathKind::kDirectory : PathKind::kOther;
#endif
}

namespace {

#ifdef _WIN32

std::string WindowsReason(DWORD error) {
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 sizeof text, nullptr);
  std::string reason(text, n);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

// Writes the regions to a new file `temp`, flushes it to the disk and moves it
// over `target`. CREATE_NEW refuses a file that is already there, so a stale
// temporary of someone else is never written into or removed.
std::string WriteAndReplace(const std::string& target, const std::string& temp,
                            std::span<const std::span<const uint8_t>> regions, bool& created) {
  const HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return WindowsReason(GetLastError());
  created = true;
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
  if (error != ERROR_SUCCESS) return WindowsReason(error);
  // Windows' rename refuses an existing target; only the replace-existing
  // move takes its place in one step, and write-through returns once the
  // move itself is on the disk.
  if (!MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return WindowsReason(GetLastError());
  }
  return {};
}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

#else

std::string SystemReason(int error) { return std::strerror(error); }

std::string WriteAndReplace(const std::string& target, const std::string& temp,
                            std::span<const std::span<const uint8_t>> regions, bool& created) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return SystemReason(errno);
  created = true;
  for (const auto& region : regions) {
    const uint8_t* data = region.data();
    size_t left = region.size();
    while (left > 0) {
      const ssize_t written = ::write(fd, data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        const int error = written < 0 ? errno : ENOSPC;
        ::close(fd);
        return SystemReason(error);
      }
      data += written;
      left -= static_cast<size_t>(written);
    }
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int error = errno;
    ::close(fd);
    return SystemReason(error);
  }
  if (::close(fd) != 0) return SystemReason(errno);
  if (std::rename(temp.c_str(), target.c_str()) != 0) return SystemReason(errno);
  return {};
}

int ProcessId() { return static_cast<int>(::getpid()); }

#endif

}  // namespace

std::string HostFileSystem::Replace(std::string_view name, std::span<const std::span<const uint8_t>> regions) {
  const std::string target = ToHostPath(name);
  const std::string temp = target + ".tmp" + std::to_string(ProcessId());
  bool created = false;  // never remove a file that this call did not create
  std::string reason = WriteAndReplace(target, temp, regions, created);
  if (!reason.empty() && created) std::remove(temp.c_str());
  return reason;
}

}  // namespace tarnpak
