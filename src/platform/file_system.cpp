#include "platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/fatal_error.h"
#include "platform/stop_signals.h"

#ifdef _WIN32
#include <algorithm>

#ifndef NOMINMAX
#define NOMINMAX  // keep std::min usable
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnpak {

struct HostFileSystem::StagedFile {
  std::string target;    // host path of the file to replace: a symbolic link's final target
  std::string temp;      // host path of the named temporary; empty while it has no name
  intptr_t handle = -1;  // descriptor of a temporary without a name (Linux O_TMPFILE)
  int removal_slot = -1;
  bool had_older = false;  // a file stood at `target` when the content was staged
};

std::string FileSystem::Replace(std::string_view name, FileRegions regions) {
  std::string reason = Stage(name, regions);
  if (!reason.empty()) return reason;
  return CommitStaged();
}

bool ReadInputFile(FileSystem& fs, std::string_view path, std::span<uint8_t> buffer, size_t& length) {
  const ReadResult read = fs.Read(path, buffer);
  if (read.missing) return false;
  if (!read.opened || read.length < 0) {
    throw FatalError(ToHostPath(path) + ": cannot read the file: " + read.problem);
  }
  length = static_cast<size_t>(read.length);
  return true;
}

std::string ToHostPath(std::string_view path) {
  std::string host(path);
#ifndef _WIN32
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
#endif
  return host;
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

// ---------------------------------------------------------------------------
// What differs between the hosts: errors, names, moves.

#ifdef _WIN32

using ProcessNumber = DWORD;
ProcessNumber ProcessId() { return GetCurrentProcessId(); }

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
void SyncDirectoryOf(const std::string&) {}  // MOVEFILE_WRITE_THROUGH has done it

#else

using ProcessNumber = pid_t;
ProcessNumber ProcessId() { return ::getpid(); }

std::string SystemReason(int error) { return std::strerror(error); }
std::string LastReason() { return SystemReason(errno); }
bool LastWasExisting() { return errno == EEXIST; }
bool MakeLink(const std::string& existing, const std::string& name) {
  return ::link(existing.c_str(), name.c_str()) == 0;
}
bool MoveOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }
void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is durable once its directory is.
void SyncDirectoryOf(const std::string& path) {
  const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// The file a chain of symbolic links ends at, so that the new content
// replaces the target and the links stay. A chain that loops or runs too
// long is left to the file system, which then reports it.
std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char content[4096];
    const ssize_t n = ::readlink(path.c_str(), content, sizeof content - 1);
    if (n <= 0) return path;
    const std::string next(content, static_cast<size_t>(n));
    path = next.front() == '/' || path.find('/') == std::string::npos ? next : DirectoryOf(path) + "/" + next;
  }
  return path;
}

#endif

// A name beside `target` that no other run can pick: the process number
// alone recurs (containers start every run as the same pid), so a counter
// and a clock-seeded mix follow it. Creation is exclusive anyway; a name
// that is taken is simply passed over.
std::string TemporaryName(const std::string& target) {
  static std::atomic<uint64_t> counter{0};
  uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<uint64_t>(ProcessId()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
  mix ^= mix >> 30;
  mix *= 0xBF58476D1CE4E5B9u;
  mix ^= mix >> 31;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp-%lu-%08x", static_cast<unsigned long>(ProcessId()),
                static_cast<unsigned>(mix & 0xFFFFFFFFu));
  return target + suffix;
}

constexpr int kNameAttempts = 16;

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

void DropTemporary(std::string& temp, int& slot) {
  if (temp.empty()) return;
  StopSignalHold hold;
  RemoveFile(temp);
  DropRemovalOnStop(slot);
  temp.clear();
  slot = -1;
}

// ---------------------------------------------------------------------------
// Reading inputs and writing temporaries.

#ifdef _WIN32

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

#else

const char* NotRegularProblem(mode_t mode) {
  if (S_ISDIR(mode)) return "Is a directory";
  if (S_ISFIFO(mode)) return "Is a FIFO, not a regular file";
  if (S_ISCHR(mode)) return "Is a character device, not a regular file";
  if (S_ISBLK(mode)) return "Is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
  return "Not a regular file";
}

// Opened without blocking and checked before the first read, so that a FIFO
// or a device in a file's place never makes the run wait.
ReadResult ReadHost(const std::string& host, std::span<uint8_t> buffer) {
  ReadResult result;
  const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.missing = errno == ENOENT;
    result.problem = LastReason();
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result.problem = info.st_mode == 0 ? LastReason() : NotRegularProblem(info.st_mode);
    ::close(fd);
    return result;
  }
  result.opened = true;
  size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.problem = LastReason();
      result.length = -1;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (result.length == 0) result.length = static_cast<int64_t>(got);
  ::close(fd);
  return result;
}

// Why the target cannot take new content, or an empty string. A plain write
// would have needed write permission on an existing file, so the
// replacement asks for it too; it keeps the older file's permission bits.
std::string CheckTarget(const std::string& target, bool& had_older, mode_t& mode) {
  struct stat info {};
  had_older = ::stat(target.c_str(), &info) == 0;
  if (!had_older) return errno == ENOENT ? std::string() : LastReason();
  if (!S_ISREG(info.st_mode)) return NotRegularProblem(info.st_mode);
  if (::access(target.c_str(), W_OK) != 0) return LastReason();
  mode = info.st_mode & 07777;
  return {};
}

// A temporary without a name, which vanishes with the process whatever ends
// it. It can be given a name later only through /proc, so without /proc the
// named kind is used. Returns -1 where the file system has no such files.
int OpenAnonymous(const std::string& target) {
#ifdef O_TMPFILE
  const int fd = ::open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &info) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)target;
  return -1;
#endif
}

int WriteRegions(int fd, FileRegions regions) {
  for (const auto& region : regions) {
    const uint8_t* data = region.data();
    size_t left = region.size();
    while (left > 0) {
      const ssize_t written = ::write(fd, data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return written < 0 ? errno : ENOSPC;
      data += written;
      left -= static_cast<size_t>(written);
    }
  }
  return ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
}

std::string WriteTemporary(HostFileSystem::StagedFile& staged, FileRegions regions, mode_t mode) {
  int fd = OpenAnonymous(staged.target);
  if (fd < 0) {
    std::string reason = CreateUniquely(staged.target, staged.temp, staged.removal_slot, [&](const std::string& name) {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      return fd >= 0;
    });
    if (!reason.empty()) return reason;
  }
  if (mode != 0) (void)::fchmod(fd, mode);
  const int error = WriteRegions(fd, regions);
  if (staged.temp.empty() && error == 0) {
    staged.handle = fd;
    return {};
  }
  const int close_error = ::close(fd) != 0 ? errno : 0;
  if (error != 0 || close_error != 0) return SystemReason(error != 0 ? error : close_error);
  return {};
}

// Gives an anonymous temporary its name beside the target, the step before
// the move.
std::string NameTemporary(HostFileSystem::StagedFile& staged) {
  if (staged.handle < 0) return {};
  const std::string self = "/proc/self/fd/" + std::to_string(staged.handle);
  std::string reason = CreateUniquely(staged.target, staged.temp, staged.removal_slot, [&](const std::string& name) {
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
  if (reason.empty()) {
    ::close(static_cast<int>(staged.handle));
    staged.handle = -1;
  }
  return reason;
}

#endif

}  // namespace

HostFileSystem::HostFileSystem() = default;

HostFileSystem::~HostFileSystem() {
  DiscardStaged();
  Unlock();
}

ReadResult HostFileSystem::Read(std::string_view path, std::span<uint8_t> buffer) {
  return ReadHost(ToHostPath(path), buffer);
}

std::string HostFileSystem::WritePlain(std::string_view name, FileRegions regions) {
  const std::string host = ToHostPath(name);
  std::FILE* file = std::fopen(host.c_str(), "wb");
  if (file == nullptr) return std::strerror(errno);
  std::string reason;
  for (const std::span<const uint8_t> region : regions) {
    if (reason.empty() && std::fwrite(region.data(), 1, region.size(), file) != region.size()) {
      reason = std::strerror(errno);
    }
  }
  if (std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno);
  return reason;
}

std::string HostFileSystem::Stage(std::string_view name, FileRegions regions) {
  StagedFile staged;
#ifdef _WIN32
  staged.target = ToHostPath(name);
  std::string reason = CheckTarget(staged.target, staged.had_older);
  if (reason.empty()) reason = WriteTemporary(staged, regions);
#else
  staged.target = ResolveLinks(ToHostPath(name));
  mode_t mode = 0;
  std::string reason = CheckTarget(staged.target, staged.had_older, mode);
  if (reason.empty()) reason = WriteTemporary(staged, regions, mode);
#endif
  if (!reason.empty()) {
    DropTemporary(staged.temp, staged.removal_slot);
    return reason;
  }
  staged_.push_back(std::move(staged));
  return {};
}

std::string HostFileSystem::CommitStaged() {
  // No stop may fall between the moves: one stopped half-way would leave a
  // new file beside an older one.
  StopSignalHold hold;
  std::string reason;
#ifndef _WIN32
  for (StagedFile& staged : staged_) {
    if (reason.empty()) reason = NameTemporary(staged);
  }
#endif
  // A second name for each older file but the last keeps it, so that a move
  // that fails after others have succeeded can be undone.
  std::vector<std::string> backups(staged_.size());
  std::vector<int> backup_slots(staged_.size(), -1);
  for (size_t i = 0; reason.empty() && i + 1 < staged_.size(); ++i) {
    if (!staged_[i].had_older) continue;
    (void)CreateUniquely(staged_[i].target, backups[i], backup_slots[i],
                         [&](const std::string& name) { return MakeLink(staged_[i].target, name); });
  }
  size_t moved = 0;
  for (; reason.empty() && moved < staged_.size(); ++moved) {
    StagedFile& staged = staged_[moved];
    if (!MoveOver(staged.temp, staged.target)) {
      reason = LastReason() + " (moving the new " + staged.target + " into place)";
      break;
    }
    DropRemovalOnStop(staged.removal_slot);
    staged.temp.clear();
  }
  if (!reason.empty()) {
    for (size_t i = 0; i < moved; ++i) {
      if (!backups[i].empty()) {
        if (MoveOver(backups[i], staged_[i].target)) backups[i].clear();
      } else if (!staged_[i].had_older) {
        RemoveFile(staged_[i].target);
      } else {
        reason += "; " + staged_[i].target + " could not be restored: its file system keeps no second name";
      }
    }
  } else {
    for (const StagedFile& staged : staged_) SyncDirectoryOf(staged.target);
    MarkFilesReplaced();
  }
  for (size_t i = 0; i < backups.size(); ++i) DropTemporary(backups[i], backup_slots[i]);
  DiscardStaged();
  return reason;
}

void HostFileSystem::DiscardStaged() {
  StopSignalHold hold;
  for (StagedFile& staged : staged_) {
#ifndef _WIN32
    if (staged.handle >= 0) ::close(static_cast<int>(staged.handle));
#endif
    DropTemporary(staged.temp, staged.removal_slot);
  }
  staged_.clear();
}

#ifdef _WIN32

LockResult HostFileSystem::Lock(std::string_view name) {
  LockResult result;
  const std::string path = ToHostPath(name);
  // Deleted when the last handle closes, also when the process dies: a dead
  // run leaves neither a lock nor its file.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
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

#else

LockResult HostFileSystem::Lock(std::string_view name) {
  LockResult result;
  const std::string path = ToHostPath(name);
  // The file is removed when the lock is given up, so a run that takes it
  // checks that what it locked is still the file of that name: another run
  // may have removed it between our open and our lock.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    StopSignalHold hold;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0) {
      // A lock file of another user's can still be locked through reading.
      const int error = errno;
      if (error == EACCES || error == EROFS) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) {
        result.problem = SystemReason(error);
        return result;
      }
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      result.busy = errno == EWOULDBLOCK;
      result.problem = LastReason();
      ::close(fd);
      return result;
    }
    struct stat locked {}, named {};
    if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino) {
      lock_ = {path, fd, AddRemovalOnStop(path.c_str())};
      result.taken = true;
      return result;
    }
    ::close(fd);
  }
  result.problem = "the lock file keeps being replaced";
  return result;
}

void HostFileSystem::Unlock() {
  if (lock_.handle == -1) return;
  StopSignalHold hold;
  ::unlink(lock_.path.c_str());  // while still held: no one else holds a lock on this file
  ::close(static_cast<int>(lock_.handle));
  DropRemovalOnStop(lock_.removal_slot);
  lock_ = {};
}

#endif

}  // namespace tarnpak
