/*
 * Reads input files and replaces output files by way of temporaries. Stage writes new content
 * beside its target and queues it in staged_; CommitStaged then moves the whole queue into place,
 * undoing earlier moves where it can if a later one fails. Each commit empties the queue, whether
 * it succeeds or not, and the destructor discards what was never committed. Writing functions
 * report failure as a reason string, empty on success, while ReadInputFile throws.
 */
#include "platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fatal_error.h"
#include "platform/host_files.h"
#include "platform/stop_signals.h"

namespace tarnpak {

std::string FileSystem::Replace(std::string_view name, FileRegions regions) {
  std::string reason = Stage(name, regions);
  if (!reason.empty()) return reason;
  return CommitStaged();
}

bool ReadInputFile(FileSystem& fs, std::string_view path, std::span<uint8_t> buffer, size_t& length) {
  const ReadResult read = fs.Read(path, buffer);
  // A missing file is an ordinary answer that leaves `length` untouched; the caller decides what
  // follows.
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

PathKind HostFileSystem::KindOf(std::string_view path) { return host::KindOfHost(ToHostPath(path)); }

namespace host {

// A name beside `target` that no other run can pick: the process number
// alone recurs (containers start every run as the same pid), so a counter
// and a clock-seeded mix follow it. Creation is exclusive anyway; a name
// that is taken is simply passed over.
std::string TemporaryName(const std::string& target) {
  static std::atomic<uint64_t> counter{0};
  uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<uint64_t>(ProcessId()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
  // Just the low 32 bits are printed, so the shifts and the multiplication carry the high bits,
  // where the process number was placed, down into them.
  mix ^= mix >> 30;
  mix *= 0xBF58476D1CE4E5B9u;
  mix ^= mix >> 31;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp-%lu-%08x", static_cast<unsigned long>(ProcessId()),
                static_cast<unsigned>(mix & 0xFFFFFFFFu));
  return target + suffix;
}

void DropTemporary(std::string& temp, int& slot) {
  if (temp.empty()) return;
  // Held so that no stop falls between removing the file and giving up its slot. The cleared name
  // turns a second call into a no-op.
  StopSignalHold hold;
  RemoveFile(temp);
  DropRemovalOnStop(slot);
  temp.clear();
  slot = -1;
}

}  // namespace host

using host::CloseTemporary;
using host::CreateUniquely;
using host::DropTemporary;
using host::LastReason;
using host::MakeLink;
using host::MoveOver;
using host::NameTemporary;
using host::ReadHost;
using host::RemoveFile;
using host::SyncDirectoriesOf;
using host::WriteStaged;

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
  // Writes straight to the named file, which "wb" empties at once; no temporary is involved.
  std::FILE* file = std::fopen(host.c_str(), "wb");
  if (file == nullptr) return std::strerror(errno);
  std::string reason;
  for (const std::span<const uint8_t> region : regions) {
    if (reason.empty() && std::fwrite(region.data(), 1, region.size(), file) != region.size()) {
      reason = std::strerror(errno);
    }
  }
  // Closing flushes buffered bytes, so it can fail after every fwrite succeeded. The first reason
  // is kept.
  if (std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno);
  return reason;
}

std::string HostFileSystem::Stage(std::string_view name, FileRegions regions) {
  StagedFile staged;
  std::string reason = WriteStaged(name, regions, staged);
  // A failed stage adds nothing to the queue; files staged before it stay queued.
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
  // Once `reason` is set, the later steps are skipped and control reaches the undo branch with
  // `moved` at 0.
  for (StagedFile& staged : staged_) {
    if (reason.empty()) reason = NameTemporary(staged);
  }
  // A second name for each older file but the last keeps it, so that a move
  // that fails after others have succeeded can be undone.
  std::vector<std::string> backups(staged_.size());
  std::vector<int> backup_slots(staged_.size(), -1);
  // The last file needs no second name because no move follows it. With three files, 0 and 1 get
  // one. A failed link does not stop the commit; it matters just when a move must be undone.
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
      // Leaving here skips the increment, so `moved` counts the completed moves: a failure at
      // index 2 undoes files 0 and 1.
      break;
    }
    DropRemovalOnStop(staged.removal_slot);
    // The temporary's name is gone after the move; clearing it keeps DiscardStaged from removing
    // it again.
    staged.temp.clear();
  }
  if (!reason.empty()) {
    for (size_t i = 0; i < moved; ++i) {
      if (!backups[i].empty()) {
        // The cleared name tells the cleanup below that this backup has become the target again.
        if (MoveOver(backups[i], staged_[i].target)) backups[i].clear();
      } else if (!staged_[i].had_older) {
        // There was no older file, so undoing the move means removing the new one.
        RemoveFile(staged_[i].target);
      } else {
        reason += "; " + staged_[i].target + " could not be restored: its file system keeps no second name";
      }
    }
  } else {
    SyncDirectoriesOf(staged_);
    MarkFilesReplaced();
  }
  // Runs after success and failure alike, once the second names are no longer needed; empty names
  // are skipped.
  for (size_t i = 0; i < backups.size(); ++i) DropTemporary(backups[i], backup_slots[i]);
  DiscardStaged();
  return reason;
}

void HostFileSystem::DiscardStaged() {
  // Holds must nest: DropTemporary takes its own inside this one, and CommitStaged calls here
  // while holding another.
  StopSignalHold hold;
  for (StagedFile& staged : staged_) {
    // Closing comes first because Windows normally refuses to delete an open file.
    CloseTemporary(staged);
    DropTemporary(staged.temp, staged.removal_slot);
  }
  staged_.clear();
}

}  // namespace tarnpak
