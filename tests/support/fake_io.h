#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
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
// every folder of a file's path, and each path in `directories`. Replace can
// be told to fail for one file name.
class FakeFileSystem final : public FileSystem {
 public:
  ReadResult Read(std::string_view path, std::span<uint8_t> buffer) override;
  PathKind KindOf(std::string_view path) override;
  std::string Replace(std::string_view name, std::span<const std::span<const uint8_t>> regions) override;

  std::map<std::string, Bytes, std::less<>> files;
  std::set<std::string, std::less<>> directories;
  std::vector<std::string> reads;  // every path asked for, in order
  std::string fail_replace_of;     // a name whose Replace fails
};

}  // namespace tarnpak::testing
