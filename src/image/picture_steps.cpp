#include "image/picture_steps.h"

#include <cstring>

#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/file_system.h"

namespace tarnpak {
namespace {

// "ファイルが見つかりません[%s].\n", Shift-JIS, around the path.
constexpr char kNotFoundHead[] = "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1[";
constexpr char kNotFoundTail[] = "].\n";

}  // namespace

GroupStep NextGroupStep(uint8_t group, char first_byte) {
  // The group only moves forward: the masked "C" pictures, then the S group
  // (whose first picture prints no mark), then the plain pictures; a later
  // "C" name is plain and has no mask.
  switch (group) {
    case kMaskGroup: return first_byte == 'C' ? GroupStep{"m", true, kMaskGroup} : GroupStep{"", false, kSGroup};
    case kSGroup: return first_byte == 'S' ? GroupStep{"s", false, kSGroup} : GroupStep{"s", false, kPlainGroup};
    default: return {".", false, kPlainGroup};
  }
}

void Warn(Console& console, std::string_view path, const char* problem) {
  console.Err("tarnpak: warning: " + std::string(path) + ": " + problem + "\n");
}

void NotFound(Console& console, std::string_view path) {
  console.Out(std::string(kNotFoundHead) + std::string(path) + kNotFoundTail);
}

bool ReadC18(FileSystem& fs, const std::string& path, uint8_t* buffer, DecodedImage& image, Console& console) {
  const ReadResult read = fs.Read(path, {buffer, kFileBufferSize});
  if (!read.opened) return false;
  size_t length = read.length > 0 ? static_cast<size_t>(read.length) : 0;
  if (read.length < 0) Warn(console, path, "the file could not be read; it counts as empty");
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

void MatchMask(bool mask_found, bool mask_sound, bool picture_sound, const DecodedImage& picture, DecodedImage& mask,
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
  }
}

void AppendRecord(ImageTables& tables, const uint8_t* record, int32_t length, std::string_view path) {
  RecordList& records = tables.records;
  if (records.Full()) {
    throw FatalError(std::string(path) + ": more than " + std::to_string(records.capacity - 1) +
                     " pictures; the image record list holds no more");
  }
  const uint32_t used = records.UsedLength();
  if (tables.blob_size - used < static_cast<size_t>(length)) {
    throw FatalError(std::string(path) + ": the picture records outgrow the " + std::to_string(tables.blob_size) +
                     "-byte image blob");
  }
  std::memcpy(tables.blob.get() + used, record, static_cast<size_t>(length));
  records.entries[records.count].localChunkID = used;
  ++records.count;
  records.entries[records.count].localChunkID = used + static_cast<uint32_t>(length);
}

}  // namespace tarnpak
