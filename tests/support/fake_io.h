#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A console that records both streams.
class RecordingConsole final : public Console {
 public:
  void Out(std::string_view text) override { out += text; }
  void Err(std::string_view text) override { err += text; }
  void WaitForKey() override { ++key_waits; }

  std::string out;
  std::string err;
  int key_waits = 0;
};

// An in-memory disk keyed by the tool's own backslash paths. A directory is
// every folder of a file's path, and each path in `directories`. Staging can be
// told to fail for one file name, reading for one path; the lock can be told
// to be held by someone else. Reads may come from several threads, as the
// picture pipeline's do.
class FakeFileSystem final : public FileSystem {
 public:
  ReadResult Read(std::string_view path, std::span<uint8_t> buffer) override;
  PathKind KindOf(std::string_view path) override;
  std::string Stage(std::string_view name, FileRegions regions) override;
  std::string CommitStaged() override;
  void DiscardStaged() override;
  LockResult Lock(std::string_view name) override;
  void Unlock() override;
  size_t ReadCount();  // reads so far, while other threads may still read

  std::map<std::string, Bytes, std::less<>> files;
  std::set<std::string, std::less<>> directories;
  std::vector<std::string> reads;  // every path asked for, in order
  std::string fail_replace_of;     // a name whose staging fails
  std::string unreadable;          // a path that exists but cannot be read
  bool lock_busy = false;          // the lock is held by another run

  std::vector<std::pair<std::string, Bytes>> staged;  // content waiting for the commit, in order
  std::vector<std::string> commits;                   // every name put in place, in order
  std::string locked;                                 // the lock file held, if any

 private:
  std::mutex mutex_;
};

}  // namespace tarnpak::testing
