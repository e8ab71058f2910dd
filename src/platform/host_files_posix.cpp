#include "platform/host_files.h"

// The POSIX half of HostFileSystem.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnpak {
namespace host {

uint64_t ProcessId() { return static_cast<uint64_t>(::getpid()); }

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

// A rename is durable once its directory is. Both databases usually share
// one, and a second sync of it would wait for the disk again.
void SyncDirectoriesOf(std::span<const HostFileSystem::StagedFile> files) {
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string directory = DirectoryOf(files[i].target);
    bool synced = false;
    for (size_t j = 0; j < i && !synced; ++j) synced = DirectoryOf(files[j].target) == directory;
    if (synced) continue;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    (void)::fsync(fd);
    ::close(fd);
  }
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

PathKind KindOfHost(const std::string& host) {
  struct stat status {};
  if (::stat(host.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kUnreachable;
  }
  return S_ISDIR(status.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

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
  // A regular file ends at the size it had when it was opened: the read that
  // finds that end (one more system call per file, a run reads hundreds)
  // is left out once that many bytes are in. A size of 0 may be no size at
  // all (files the system makes up as they are read): those are read to
  // their end.
  const auto size = static_cast<uint64_t>(info.st_size);
  size_t got = 0;
  while (got < buffer.size() && (size == 0 || got < size)) {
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

std::string WriteStaged(std::string_view name, FileRegions regions, HostFileSystem::StagedFile& staged) {
  staged.target = ResolveLinks(ToHostPath(name));
  mode_t mode = 0;
  std::string reason = CheckTarget(staged.target, staged.had_older, mode);
  if (reason.empty()) reason = WriteTemporary(staged, regions, mode);
  return reason;
}

void CloseTemporary(HostFileSystem::StagedFile& staged) {
  if (staged.handle >= 0) ::close(static_cast<int>(staged.handle));
}

}  // namespace host

using host::kNameAttempts;
using host::LastReason;
using host::SystemReason;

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
    struct stat locked {
    }, named{};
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

}  // namespace tarnpak
