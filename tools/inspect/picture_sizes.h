#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "inspect/pdb_reader.h"

namespace tarnpak {
class FileSystem;
struct LumaDecoder;
}  // namespace tarnpak

namespace tarnpak::inspect {

// Where the size of a picture record came from. A record stores no size, only
// its packed pixels, so every size other than the usual one is told.
enum class SizeSource : uint8_t {
  kUnknown,   // no size fits: `problem` says why
  kStandard,  // exactly 160 x 120 pixels
  kTree,      // the frame header of its c18 file, reduced as the converter reduces it
  kGiven,     // --size NAME=WxH
  kWidth,     // --width N, which divides its pixels into whole rows
  kEmpty,     // the record holds no pixels, and no tree tells the size it was reduced to
};

// A known shape may hold no pixels (a source fewer than four rows high
// reduces to none), which leaves nothing to show.
struct PictureShape {
  int width = 0;
  int height = 0;
  bool Empty() const { return source != SizeSource::kUnknown && (width <= 0 || height <= 0); }
  SizeSource source = SizeSource::kUnknown;
  std::string problem;  // why no size fits, or why the tree's or the given size was not used
  // With a tree: the size the c18 file decodes to, used or not; 0 x 0 when
  // the file could not be read.
  int source_width = 0;
  int source_height = 0;
};

const char* SizeSourceText(SizeSource source);

// The sizing options of the picture commands.
struct SizingOptions {
  std::string tree;                               // DATA_ROOT as given; empty: none
  int width = 0;                                  // 0: none
  std::map<uint32_t, std::pair<int, int>> given;  // record index -> width, height
};

// Sizes picture records by their packed length. With a data tree, each
// picture's c18 file is decoded with the converter's own decoder and its size
// reduced with the converter's own rule; a size that does not give the
// record's packed length is reported and not used. The file buffers and the
// decoder are allocated once.
class PictureSizer {
 public:
  // `fs` may be null when `options` name no tree.
  explicit PictureSizer(SizingOptions options = {}, FileSystem* fs = nullptr);
  ~PictureSizer();
  PictureSizer(const PictureSizer&) = delete;
  PictureSizer& operator=(const PictureSizer&) = delete;

  // The shape of picture record `index`, which holds `packed` bytes.
  PictureShape Shape(uint32_t index, size_t packed);

  bool UsesTree() const { return !options_.tree.empty(); }

 private:
  PictureShape FromTree(uint32_t index, size_t packed);

  SizingOptions options_;
  FileSystem* fs_;
  std::vector<uint8_t> file_;
  std::vector<uint8_t> pixels_;
  std::unique_ptr<LumaDecoder> decoder_;
};

// What one picture record holds, decoded and sized.
struct PictureFacts {
  bool placed = false;            // false: its offsets lie outside the file's data; nothing else is set
  const char* problem = nullptr;  // why the record does not decode; nullptr when it does
  size_t packed = 0;              // bytes of packed pixels
  size_t consumed = 0;            // record bytes up to and including the end byte
  size_t trailing = 0;            // bytes after the end byte beyond the one fill byte
  bool masked = false;            // nibble 0 is transparent
  PictureShape shape;             // set when the record decodes
};

// Decodes picture record `index` into `packed` (kMaxPackedBytes bytes) and
// sizes it.
PictureFacts ExaminePicture(const DatabaseRecord& record, uint32_t index, PictureSizer& sizer,
                            std::span<uint8_t> packed);

// The path of picture `name`'s c18 file under a data root, in the tool's own
// backslash form.
std::string TreePicturePath(std::string_view root, std::string_view name);

}  // namespace tarnpak::inspect
