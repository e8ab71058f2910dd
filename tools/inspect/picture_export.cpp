#include "picture_export.h"

#include <vector>

#include "contact_sheet.h"
#include "picture.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "png_encoder.h"
#include "snx_database.h"

namespace tarnpak::inspect {
namespace {

// Turns record `index` into its nibbles and size. Returns an empty string
// or why it cannot be shown.
std::string ShapeRecord(const DatabaseFile& c18, uint32_t index, int width, std::vector<uint8_t>& packed,
                        SheetPicture& picture) {
  const DatabaseRecord& record = c18.database.records[index];
  if (!record.placed) return "its offsets lie outside the file's data";
  const PictureDecode decode = DecodePictureRecord(record.data, packed);
  if (decode.problem != nullptr) return std::string("the record does not decode: ") + decode.problem;
  if (std::string problem = ShapePicture(decode.packed, width, picture.width, picture.height); !problem.empty()) {
    return problem;
  }
  UnpackNibbles(std::span<const uint8_t>(packed).first(decode.packed), picture.width, picture.height, picture.nibbles);
  picture.masked = IsMaskedPicture(index);
  picture.shown = true;
  return {};
}

std::string WriteFile(FileSystem& fs, const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::span<const uint8_t> region(bytes);
  return fs.Replace(path, {&region, 1});
}

}  // namespace

std::string PictureStem(uint32_t index) {
  const std::string_view name = ImageName(index);
  return name.empty() ? FormatText("record_%u", index) : std::string(name);
}

int ExportPictures(const DatabaseFile& c18, std::string_view dir, int width, FileSystem& fs, Console& console) {
  std::vector<uint8_t> packed(kMaxPackedBytes);
  std::vector<uint8_t> png;
  SheetPicture picture;
  int problems = 0;
  for (uint32_t k = 0; k < c18.database.records.size(); ++k) {
    const std::string path = std::string(dir) + "\\" + PictureStem(k) + ".png";
    std::string problem = ShapeRecord(c18, k, width, packed, picture);
    if (problem.empty()) problem = EncodeNibblePng(picture.nibbles, picture.width, picture.height, picture.masked, png);
    if (problem.empty()) {
      if (std::string reason = WriteFile(fs, path, png); !reason.empty()) problem = "cannot write it: " + reason;
    }
    if (!problem.empty()) {
      console.Err(FormatText("%s: picture record %u, %s: %s\n", c18.path.c_str(), k, path.c_str(), problem.c_str()));
      ++problems;
    }
  }
  return problems;
}

int ExportContactSheet(const DatabaseFile& c18, std::string_view path, int width, FileSystem& fs, Console& console) {
  std::vector<uint8_t> packed(kMaxPackedBytes);
  std::vector<SheetPicture> pictures(c18.database.records.size());
  std::vector<std::string> stems(pictures.size());
  int problems = 0;
  for (uint32_t k = 0; k < pictures.size(); ++k) {
    stems[k] = PictureStem(k);
    pictures[k].name = stems[k];
    const std::string problem = ShapeRecord(c18, k, width, packed, pictures[k]);
    if (!problem.empty()) {
      console.Err(FormatText("%s: picture record %u (%s), marked on the sheet: %s\n", c18.path.c_str(), k,
                             stems[k].c_str(), problem.c_str()));
      ++problems;
    }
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
    return -1;
  }
  return problems;
}

}  // namespace tarnpak::inspect
