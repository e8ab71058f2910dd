#include "inspect/picture_export.h"

#include <vector>

#include "inspect/contact_sheet.h"
#include "inspect/picture.h"
#include "inspect/png_encoder.h"
#include "inspect/snx_database.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

enum class Shape : uint8_t { kShown, kSizeUnknown, kFault };

// Turns record `index` into its nibbles and size; `problem` says why not.
Shape ShapeRecord(const DatabaseFile& c18, uint32_t index, int width, std::vector<uint8_t>& packed,
                  SheetPicture& picture, std::string& problem) {
  picture.shown = false;
  const DatabaseRecord& record = c18.database.records[index];
  if (!record.placed) {
    problem = "its offsets lie outside the file's data";
    return Shape::kFault;
  }
  const PictureDecode decode = DecodePictureRecord(record.data, packed);
  if (decode.problem != nullptr) {
    problem = std::string("the record does not decode: ") + decode.problem;
    return Shape::kFault;
  }
  problem = ShapePicture(decode.packed, width, picture.width, picture.height);
  if (!problem.empty()) return Shape::kSizeUnknown;
  UnpackNibbles(std::span<const uint8_t>(packed).first(decode.packed), picture.width, picture.height, picture.nibbles);
  picture.masked = IsMaskedPicture(index);
  picture.shown = true;
  return Shape::kShown;
}

void Count(ExportCounts& counts, Shape shape) {
  if (shape == Shape::kSizeUnknown) ++counts.skipped;
  if (shape == Shape::kFault) ++counts.faults;
}

const char* ShapeVerdict(Shape shape) { return shape == Shape::kFault ? "fault" : "skipped"; }

std::string WriteFile(FileSystem& fs, const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::span<const uint8_t> region(bytes);
  return fs.Replace(path, {&region, 1});
}

}  // namespace

std::string PictureStem(uint32_t index) {
  const std::string_view name = ImageName(index);
  return name.empty() ? FormatText("record_%u", index) : std::string(name);
}

ExportCounts ExportPictures(const DatabaseFile& c18, std::string_view dir, int width, uint32_t only, FileSystem& fs,
                            Console& console) {
  std::vector<uint8_t> packed(kMaxPackedBytes);
  std::vector<uint8_t> png;
  SheetPicture picture;
  ExportCounts counts;
  const auto records = static_cast<uint32_t>(c18.database.records.size());
  const uint32_t first = only < records ? only : 0;
  const uint32_t last = only < records ? only + 1 : records;
  for (uint32_t k = first; k < last; ++k) {
    const std::string path = std::string(dir) + "\\" + PictureStem(k) + ".png";
    std::string problem;
    Shape shape = ShapeRecord(c18, k, width, packed, picture, problem);
    if (shape == Shape::kShown) {
      problem = EncodeNibblePng(picture.nibbles, picture.width, picture.height, picture.masked, png);
      if (problem.empty()) {
        if (std::string reason = WriteFile(fs, path, png); !reason.empty()) problem = "cannot write it: " + reason;
      }
      if (!problem.empty()) shape = Shape::kFault;
    }
    if (shape == Shape::kShown) {
      ++counts.written;
      continue;
    }
    Count(counts, shape);
    console.Err(FormatText("%s: picture record %u, %s %s: %s\n", c18.path.c_str(), k, ShapeVerdict(shape),
                           path.c_str(), problem.c_str()));
  }
  return counts;
}

ExportCounts ExportContactSheet(const DatabaseFile& c18, std::string_view path, int width, FileSystem& fs,
                                Console& console) {
  std::vector<uint8_t> packed(kMaxPackedBytes);
  std::vector<SheetPicture> pictures(c18.database.records.size());
  std::vector<std::string> stems(pictures.size());
  ExportCounts counts;
  for (uint32_t k = 0; k < pictures.size(); ++k) {
    stems[k] = PictureStem(k);
    pictures[k].name = stems[k];
    std::string problem;
    const Shape shape = ShapeRecord(c18, k, width, packed, pictures[k], problem);
    if (shape == Shape::kShown) {
      ++counts.written;
      continue;
    }
    Count(counts, shape);
    pictures[k].note = shape == Shape::kFault ? "does not decode" : "size unknown";
    console.Err(FormatText("%s: picture record %u (%s), marked on the sheet (%s): %s\n", c18.path.c_str(), k,
                           stems[k].c_str(), ShapeVerdict(shape), problem.c_str()));
  }
  RgbImage sheet;
  DrawContactSheet(pictures, sheet);
  std::vector<uint8_t> png;
  std::string problem = EncodeRgbPng(sheet.rgb, sheet.width, sheet.height, png);
  if (problem.empty()) {
    if (std::string reason = WriteFile(fs, std::string(path), png); !reason.empty()) problem = "cannot write it: " + reason;
  }
  if (!problem.empty()) {
    console.Err(FormatText("%.*s: %s\n", static_cast<int>(path.size()), path.data(), problem.c_str()));
    ++counts.faults;
  }
  return counts;
}

}  // namespace tarnpak::inspect
