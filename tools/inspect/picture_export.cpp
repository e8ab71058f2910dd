/*
 * Writes picture records as PNG files, one for each picture or all on one contact sheet. Both
 * exports get their pixels from PictureNibbles, which sizes, decodes and unpacks a record or says
 * why it cannot be shown. They sort that answer into the counts of ExportCounts and carry on with
 * the next record. A failed write is different: it sets `failure`, and ExportPictures stops there.
 */
#include "inspect/picture_export.h"

#include <vector>

#include "inspect/contact_sheet.h"
#include "inspect/picture.h"
#include "inspect/picture_sizes.h"
#include "inspect/png_encoder.h"
#include "inspect/snx_database.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

// Returns an empty string on success, otherwise the reason, as the PNG encoders do.
std::string WriteFile(FileSystem& fs, const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::span<const uint8_t> region(bytes);
  return fs.Replace(path, {&region, 1});
}

void Note(Console& console, const DatabaseFile& c18, uint32_t index, bool fault, const std::string& outcome,
          const std::string& problem) {
  console.Err(FormatText("%s: picture record %u (%s) %s (%s): %s\n", c18.shown_path.c_str(), index,
                         PictureStem(index).c_str(), outcome.c_str(), fault ? "fault" : "size unknown",
                         problem.c_str()));
}

}  // namespace

std::string PictureStem(uint32_t index) {
  const std::string_view name = ImageName(index);
  return name.empty() ? FormatText("record_%u", index) : std::string(name);
}

// The index must be below the number of records. Width, height and nibbles are set only when the
// result is empty; on any other result they keep what they held before.
std::string PictureNibbles(const DatabaseFile& c18, uint32_t index, PictureSizer& sizer, std::span<uint8_t> packed,
                           int& width, int& height, std::vector<uint8_t>& nibbles, bool& fault, bool& empty) {
  const PictureFacts facts = ExaminePicture(c18.database.records[index], index, sizer, packed);
  // Holds for the two returns that follow, a record without bytes and one that does not decode.
  // From there on the record is sound, and only its size can stand in the way.
  fault = true;
  empty = false;
  if (!facts.placed) return "its offsets lie outside the file's data";
  if (facts.problem != nullptr) return std::string("the record does not decode: ") + facts.problem;
  fault = false;
  if (facts.shape.source == SizeSource::kUnknown) return facts.shape.problem;
  if (facts.shape.Empty()) {
    empty = true;
    return FormatText("it holds no pixels (%d x %d)", facts.shape.width, facts.shape.height);
  }
  width = facts.shape.width;
  height = facts.shape.height;
  UnpackNibbles(packed.first(facts.packed), width, height, nibbles);
  return {};
}

ExportCounts ExportPictures(const DatabaseFile& c18, std::string_view dir, std::span<const uint32_t> indexes,
                            PictureSizer& sizer, FileSystem& fs, Console& console) {
  std::vector<uint8_t> packed(kMaxPackedBytes);
  std::vector<uint8_t> png;
  SheetPicture picture;
  ExportCounts counts;
  for (const uint32_t k : indexes) {
    const std::string path = std::string(dir) + "\\" + PictureStem(k) + ".png";
    bool fault = false, empty = false;
    std::string problem =
        PictureNibbles(c18, k, sizer, packed, picture.width, picture.height, picture.nibbles, fault, empty);
    // Tested before `problem`, which is not empty for such a picture either: it would otherwise
    // count as skipped and make Complete() false.
    if (empty) {
      ++counts.empty;
      console.Err(FormatText("%s: picture record %u (%s) not written: %s\n", c18.shown_path.c_str(), k,
                             PictureStem(k).c_str(), problem.c_str()));
      continue;
    }
    if (problem.empty()) {
      problem = EncodeNibblePng(picture.nibbles, picture.width, picture.height, IsMaskedPicture(k), png);
      // The record itself decoded, but a picture the encoder refuses counts as a fault too.
      fault = !problem.empty();
    }
    if (!problem.empty()) {
      ++(fault ? counts.faults : counts.skipped);
      Note(console, c18, k, fault, "not written", problem);
      continue;
    }
    // Ends the whole export at the first file that cannot be written. Files written before it
    // stay, and `written` still counts them.
    if (std::string reason = WriteFile(fs, path, png); !reason.empty()) {
      counts.failure = "cannot write " + ToHostPath(path) + ": " + reason;
      return counts;
    }
    ++counts.written;
  }
  return counts;
}

ExportCounts ExportContactSheet(const DatabaseFile& c18, std::string_view path, std::span<const uint32_t> indexes,
                                PictureSizer& sizer, FileSystem& fs, Console& console) {
  std::vector<uint8_t> packed(kMaxPackedBytes);
  std::vector<SheetPicture> pictures(indexes.size());
  // Has its full size before the loop, so no stem moves in memory once a picture has been given it
  // as its name.
  std::vector<std::string> stems(pictures.size());
  ExportCounts counts;
  for (size_t i = 0; i < indexes.size(); ++i) {
    const uint32_t k = indexes[i];
    SheetPicture& picture = pictures[i];
    stems[i] = PictureStem(k);
    picture.name = stems[i];
    picture.masked = IsMaskedPicture(k);
    bool fault = false, empty = false;
    const std::string problem =
        PictureNibbles(c18, k, sizer, packed, picture.width, picture.height, picture.nibbles, fault, empty);
    picture.shown = problem.empty();
    if (picture.shown) {
      // Counts pictures shown on the sheet, not files, and does so before the sheet is saved:
      // after a failed write `written` can be above 0 while `failure` is set.
      ++counts.written;
      continue;
    }
    if (empty) {
      ++counts.empty;
      picture.note = "no pixels";
      continue;
    }
    ++(fault ? counts.faults : counts.skipped);
    picture.note = fault ? "does not decode" : "size unknown";
    Note(console, c18, k, fault, "marked on the sheet", problem);
  }
  RgbImage sheet;
  DrawContactSheet(pictures, sheet);
  std::vector<uint8_t> png;
  std::string problem = EncodeRgbPng(sheet.rgb, sheet.width, sheet.height, png);
  // Writes only what was encoded; an encoder's refusal and a failed write are both reported
  // through `failure`.
  if (problem.empty()) problem = WriteFile(fs, std::string(path), png);
  if (!problem.empty()) counts.failure = "cannot write " + ToHostPath(path) + ": " + problem;
  return counts;
}

}  // namespace tarnpak::inspect
