/*
 * Keeps a disk in memory so that tests can run file code and then inspect what it read and wrote.
 * Stage collects content in `staged`, and none of it shows up in `files`, which Read and KindOf
 * consult, until CommitStaged moves it there; DiscardStaged drops it instead. Failures are chosen
 * through public fields that the calls compare with their argument.
 */
#include "support/fake_io.h"

#include <algorithm>

namespace tarnpak::testing {

size_t FakeFileSystem::ReadCount() {
  const std::lock_guard lock(mutex_);
  return reads.size();
}

ReadResult FakeFileSystem::Read(std::string_view path, std::span<uint8_t> buffer) {
  const std::lock_guard lock(mutex_);
  // Logged before the failure checks, so unreadable and missing paths are recorded too.
  reads.emplace_back(path);
  if (path == unreadable) return {false, false, 0, "Permission denied"};
  const auto found = files.find(path);
  if (found == files.end()) return {false, true, 0, "No such file or directory"};
  const size_t n = std::min(buffer.size(), found->second.size());
  std::copy_n(found->second.begin(), n, buffer.begin());
  return {true, false, static_cast<int64_t>(n), {}};
}

PathKind FakeFileSystem::KindOf(std::string_view path) {
  if (files.contains(path)) return PathKind::kOther;
  // The added backslash stops a match on a longer sibling: "data" holds "data\a.bin" but not
  // "database\a.bin".
  const std::string folder = std::string(path) + "\\";
  const auto holds = [&folder](std::string_view other) { return other.starts_with(folder); };
  if (directories.contains(path) || std::ranges::any_of(files, [&](const auto& file) { return holds(file.first); }) ||
      std::ranges::any_of(directories, holds)) {
    return PathKind::kDirectory;
  }
  return PathKind::kMissing;
}

std::string FakeFileSystem::Stage(std::string_view name, FileRegions regions) {
  const std::lock_guard lock(mutex_);
  if (name == fail_replace_of) return "No space left on device";
  Bytes content;
  for (const auto& region : regions) content.insert(content.end(), region.begin(), region.end());
  staged.emplace_back(name, std::move(content));
  return {};
}

std::string FakeFileSystem::CommitStaged() {
  const std::lock_guard lock(mutex_);
  // A name staged twice ends up with its later content, yet appears twice in `commits`.
  for (auto& [name, content] : staged) {
    files[name] = std::move(content);
    commits.push_back(name);
  }
  staged.clear();
  return {};
}

void FakeFileSystem::DiscardStaged() { staged.clear(); }

LockResult FakeFileSystem::Lock(std::string_view name) {
  if (lock_busy) return {false, true, "Resource temporarily unavailable"};
  locked = std::string(name);
  return {true, false, {}};
}

void FakeFileSystem::Unlock() { locked.clear(); }

}  // namespace tarnpak::testing
