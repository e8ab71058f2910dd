#include "support/fake_io.h"

#include <algorithm>

namespace tarnpak::testing {

ReadResult FakeFileSystem::Read(std::string_view path, std::span<uint8_t> buffer) {
  const std::lock_guard lock(mutex_);
  reads.emplace_back(path);
  const auto found = files.find(path);
  if (found == files.end()) return {};
  const size_t n = std::min(buffer.size(), found->second.size());
  std::copy_n(found->second.begin(), n, buffer.begin());
  return {true, static_cast<int64_t>(n)};
}

std::string FakeFileSystem::Replace(std::string_view name, std::span<const std::span<const uint8_t>> regions) {
  const std::lock_guard lock(mutex_);
  if (name == fail_replace_of) return "No space left on device";
  Bytes content;
  for (const auto& region : regions) content.insert(content.end(), region.begin(), region.end());
  files[std::string(name)] = std::move(content);
  return {};
}

}  // namespace tarnpak::testing
