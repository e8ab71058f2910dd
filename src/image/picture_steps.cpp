#include "image/picture_steps.h"

#include <cstring>
#include <iterator>

#include "catalogue/asset_paths.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/file_system.h"

namespace tarnpak {
namespace {

// The group only moves forward: the masked "C" pictures, then the S group
// (whose first picture prints no mark), then the plain pictures; a later "C"
// name is plain and has no mask.
constexpr GroupStep kGroupSteps[] = {
    {kMaskGroup, 'C', "m", true, kMaskGroup},  //
    {kMaskGroup, 0, "", false, kSGroup},       //
    {kSGroup, 'S', "s", false, kSGroup},       //
    {kSGroup, 0, "s", false, kPlainGroup},     //
    {kPlainGroup, 0, ".", false, kPlainGroup},
};

}  // namespace

const GroupStep& NextGroupStep(uint8_t group, char first_byte) {
  for (const GroupStep& step : kGroupSteps) {
    if (step.before == group && (step.first_byte == 0 || step.first_byte == first_byte)) return step;
  }
  return kGroupSteps[std::size(kGroupSteps) - 1];  // no other group is ever set
}

void Warn(Console& console, std::string_view path, const char* problem) {
  console.Err("tarnpak: warning: " + ToHostPath(path) + ": " + problem + "\n");
}

namespace {

void NotFound(Console& console, std::string_view path) {
  console.Out(std::string(kFileNotFoundText) + "[" + std::string(path) + "].\n");
}

}  // namespace

void MaskNotFound(Console& console, std::string_view mask_path, std::string_view name) {
  NotFound(console, mask_path);
  console.Err("tarnpak: " + ToHostPath(mask_path) + ": no such file; " + std::string(name) +
              " is converted without its mask (fully visible)\n");
}

void PictureNotFound(Console& console, std::string_view path, uint32_t converted, size_t total) {
  NotFound(console, path);
  // Built without printf: the Windows build's format check refuses %zu.
  console.Err("tarnpak: " + ToHostPath(path) + ": no such file; the picture walk stops here: " +
              std::to_string(converted) + " of " + std::to_string(total) + " pictures converted\n");
}

bool ReadC18(FileSystem& fs, const std::string& path, uint8_t* buffer, DecodedImage& image) {
  size_t length = 0;
  if (!ReadInputFile(fs, path, {buffer, kFileBufferSize}, length)) return false;
  if (length < kC18HeaderSize) length = kC18HeaderSize;  // nothing after the header: an empty stream
  image.stream = buffer + kC18HeaderSize;
  image.stream_end = buffer + length;
  return true;
}

bool Decode(LumaDecoder& decoder, DecodedImage& image, std::string_view path, Console& console) {
  const char* problem = DecodeLuma(decoder, image);
  if (problem != nullptr) Warn(console, path, problem);
  return problem == nullptr;
}

bool MatchMask(bool mask_found, bool mask_sound, bool picture_sound, const DecodedImage& picture, DecodedImage& mask,
               std::string_view mask_path, Console& console) {
  if (!mask_found) {
    // No mask file: an empty mask, which leaves every pixel visible.
    mask.width = 0;
    mask.height = 0;
  } else if (mask_sound && picture_sound && (mask.width != picture.width || mask.height != picture.height)) {
    // A damaged picture or mask has had its warning already; the size it
    // was left with says nothing about the other file.
    Warn(console, mask_path,
         FormatText("mask is %d x %d, its picture %d x %d; pixels are paired by index and those beyond the "
                    "mask stay visible",
                    mask.width, mask.height, picture.width, picture.height)
             .c_str());
    return false;
  }
  return true;
}

void CountProblems(ImagePhaseProblems& problems, bool reads_mask, bool mask_found, bool mask_sound, bool picture_sound,
                   bool mask_matched) {
  if (reads_mask) {
    problems.missing_masks += mask_found ? 0 : 1;
    problems.warnings += mask_found && !mask_sound ? 1 : 0;
  }
  problems.warnings += picture_sound ? 0 : 1;
  problems.warnings += mask_matched ? 0 : 1;
}

void AppendRecord(ImageTables& tables, const uint8_t* record, int32_t length, std::string_view path) {
  RecordList& records = tables.records;
  if (records.Full()) {
    throw FatalError(ToHostPath(path) + ": more than " + std::to_string(records.capacity - 1) +
                     " pictures; the image record list holds no more");
  }
  const uint32_t used = records.UsedLength();
  if (tables.blob_size - used < static_cast<size_t>(length)) {
    throw FatalError(ToHostPath(path) + ": the picture records outgrow the " + std::to_string(tables.blob_size) +
                     "-byte image blob");
  }
  std::memcpy(tables.blob.get() + used, record, static_cast<size_t>(length));
  records.entries[records.count].localChunkID = used;
  ++records.count;
  records.entries[records.count].localChunkID = used + static_cast<uint32_t>(length);
}

}  // namespace tarnpak
