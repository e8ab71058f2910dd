#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnpak {

// Result of reading a file into a caller's buffer.
struct ReadResult {
  bool opened = false;   // false: the file could not be opened (see `missing`)
  bool missing = false;  // not opened because the file does not exist
  int64_t length = 0;    // bytes read; negative when the read itself failed
  std::string problem;   // the system's reason when the file was not opened or not read
};

// The regions of one file's content, in file order.
using FileRegions = std::span<const std::span<const uint8_t>>;

// Result of taking the advisory lock of an output place.
struct LockResult {
  bool taken = false;
  bool busy = false;    // not taken because another process holds it
  std::string problem;  // the system's reason when the lock could not be taken
};

// What lies at a path.
enum class PathKind : uint8_t {
  kMissing,      // nothing: the path or one of its folders does not exist
  kDirectory,    // a directory (or a link to one)
  kOther,        // a file, or anything else that is not a directory
  kUnreachable,  // the system cannot tell (no permission to look, for one)
};

// The one seam through which the converter touches the disk. Paths are given
// in the tool's own form, with backslash separators, exactly as they are
// printed; only the host implementation turns them into the host's form.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads at most buffer.size() bytes from the start of a regular file. Only
  // a file that does not exist counts as missing; anything else that keeps
  // it from being read (a directory, a FIFO, no permission) is a problem.
  // Never waits for a writer: special files are refused, not read.
  virtual ReadResult Read(std::string_view path, std::span<uint8_t> buffer) = 0;

  // What lies at `path`, following symbolic links. Reads nothing.
  virtual PathKind KindOf(std::string_view path) = 0;

  // Writes the new content of `name` in full, out of sight beside the file
  // that `name` stands for (beside a symbolic link's target), and flushes it
  // to the disk; what lies at `name` does not change yet. Returns an empty
  // string, or the system's reason, and then nothing of the new content is
  // left.
  virtual std::string Stage(std::string_view name, FileRegions regions) = 0;
  // Puts every staged content in its place, in the order staged, one right
  // after the other, and forgets them. Returns an empty string, or the
  // reason, and then every file is as it was before (as far as the system
  // allows: a file system without hard links cannot undo a first move).
  virtual std::string CommitStaged() = 0;
  // Drops every staged content; the files keep what they held.
  virtual void DiscardStaged() = 0;

  // Takes the advisory lock on the lock file `name` for as long as this
  // object lives or until Unlock. A lock held by a process that has died
  // never blocks.
  virtual LockResult Lock(std::string_view name) = 0;
  virtual void Unlock() = 0;

  // Stages and commits the one file `name`, all or nothing.
  std::string Replace(std::string_view name, FileRegions regions);

  // Writes `name` in place, neither staged nor flushed to the disk: for the
  // inspector's outputs, which are written again rather than recovered (a
  // report's 600 files, each flushed, took seconds). A failed write may
  // leave part of the file. Returns an empty string or the system's reason.
  virtual std::string WritePlain(std::string_view name, FileRegions regions) { return Replace(name, regions); }
};

// Reads one input of the run: returns false when the file does not exist (a
// missing file, which ends a walk), else its length. Throws FatalError
// naming the file and the system's reason when the file exists but cannot
// be opened or read: that ends the run.
bool ReadInputFile(FileSystem& fs, std::string_view path, std::span<uint8_t> buffer, size_t& length);

// Turns a backslash path into the host's form: unchanged on Windows, every
// backslash a slash elsewhere. A doubled separator stays doubled.
std::string ToHostPath(std::string_view path);

// The real disk. Staged content lives in a temporary file that vanishes by
// itself if the process dies (Linux O_TMPFILE) or else one with a name that
// no other run can hold, removed again on failure and on a stop signal (see
// platform/stop_signals.h); committing renames it over the target. A hard
// link to an older database is broken by the replacement: the other name
// keeps the older content.
class HostFileSystem final : public FileSystem {
 public:
  HostFileSystem();
  HostFileSystem(const HostFileSystem&) = delete;
  HostFileSystem& operator=(const HostFileSystem&) = delete;
  ~HostFileSystem() override;

  ReadResult Read(std::string_view path, std::span<uint8_t> buffer) override;
  PathKind KindOf(std::string_view path) override;
  std::string Stage(std::string_view name, FileRegions regions) override;
  std::string CommitStaged() override;
  void DiscardStaged() override;
  LockResult Lock(std::string_view name) override;
  void Unlock() override;
  std::string WritePlain(std::string_view name, FileRegions regions) override;

  struct StagedFile;

 private:
  std::vector<StagedFile> staged_;
  struct HeldLock {
    std::string path;
    intptr_t handle = -1;  // a descriptor, or a Windows HANDLE
    int removal_slot = -1;
  } lock_;
};

}  // namespace tarnpak
