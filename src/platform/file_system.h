#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnpak {

// Result of reading a file into a caller's buffer.
struct ReadResult {
  bool opened = false;  // false: the file could not be opened
  int64_t length = 0;   // bytes read; negative when the read itself failed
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

  // Reads at most buffer.size() bytes from the start of the file.
  virtual ReadResult Read(std::string_view path, std::span<uint8_t> buffer) = 0;

  // What lies at `path`, following symbolic links. Reads nothing.
  virtual PathKind KindOf(std::string_view path) = 0;

  // Replaces the file `name` with the concatenation of `regions`, all or
  // nothing: on failure the older file is left as it was. Returns an empty
  // string on success, else the system's reason.
  virtual std::string Replace(std::string_view name, std::span<const std::span<const uint8_t>> regions) = 0;
};

// Turns a backslash path into the host's form: unchanged on Windows, every
// backslash a slash elsewhere. A doubled separator stays doubled.
std::string ToHostPath(std::string_view path);

// The real disk. Replace writes a temporary file beside the target, flushes it
// to the disk and renames it over the target.
class HostFileSystem final : public FileSystem {
 public:
  ReadResult Read(std::string_view path, std::span<uint8_t> buffer) override;
  PathKind KindOf(std::string_view path) override;
  std::string Replace(std::string_view name, std::span<const std::span<const uint8_t>> regions) override;
};

}  // namespace tarnpak
