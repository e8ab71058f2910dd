#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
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

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

#ifdef _WIN32

std::string WindowsReason(DWORD error) {
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 sizeof text, nullptr);
  std::string reason(text, n);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

std::string WriteAndReplace(const std::string& target, const std::string& temp,
                            std::span<const std::span<const uint8_t>> regions, bool& created) {
  std::FILE* file = std::fopen(temp.c_str(), "wbx");
  if (file == nullptr) return SystemReason(errno);
  created = true;
  for (const auto& region : regions) {
    if (!region.empty() && std::fwrite(region.data(), 1, region.size(), file) != region.size()) {
      const int error = errno;
      std::fclose(file);
      return SystemReason(error);
    }
  }
  if (std::fflush(file) != 0 || _commit(_fileno(file)) != 0) {
    const int error = errno;
    std::fclose(file);
    return SystemReason(error);
  }
  if (std::fclose(file) != 0) return SystemReason(errno);
  if (!MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return WindowsReason(GetLastError());
  }
  return {};
}

int ProcessId() { return _getpid(); }

#else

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
