#include "image/convert_images.h"

#include <cstring>
#include <iterator>
#include <string>

#include "catalogue/asset_paths.h"
#include "catalogue/catalogue.h"
#include "image/decoded_image.h"
#include "image/image_reduce.h"
#include "image/image_rle.h"
#include "image/luma_decoder.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/file_system.h"

namespace tarnpak {

struct ImageTables {
  std::unique_ptr<uint8_t[]> blob;
  size_t blob_size = 0;
  RecordList records;  // records.count is the picture count
  LumaDecoder decoder;
  ImagePhaseProblems problems;
};

void ImageTablesDeleter::operator()(ImageTables* tables) const { delete tables; }

ImageTablesPtr CreateImageTables(size_t blob_size, uint32_t record_capacity) {
  ImageTablesPtr tables(new ImageTables);
  tables->blob = std::make_unique_for_overwrite<uint8_t[]>(blob_size);
  tables->blob_size = blob_size;
  InitRecordList(tables->records, record_capacity, kRecordIdBase);
  return tables;
}

RecordGroup C18RecordGroup(ImageTables& tables) { return {&tables.records, tables.blob.get()}; }

uint32_t PicturesConverted(const ImageTables& tables) { return tables.records.count; }

const ImagePhaseProblems& ImageProblems(const ImageTables& tables) { return tables.problems; }

namespace {

// The four buffers of the phase, taken once when it starts.
struct PhaseBuffers {
  std::unique_ptr<uint8_t[]> picture_file = std::make_unique_for_overwrite<uint8_t[]>(kFileBufferSize);
  std::unique_ptr<uint8_t[]> picture_pixels = std::make_unique_for_overwrite<uint8_t[]>(kPixelBufferSize);
  std::unique_ptr<uint8_t[]> mask_file = std::make_unique_for_overwrite<uint8_t[]>(kFileBufferSize);
  // The mask's pixels, and the encoder's output once the mask is applied.
  std::unique_ptr<uint8_t[]> shared_output = std::make_unique_for_overwrite<uint8_t[]>(kPixelBufferSize);
};

void Warn(Console& console, const std::string& path, const char* problem) {
  console.Err("tarnpak: warning: " + ToHostPath(path) + ": " + problem + "\n");
}

// Reads a c18 file into `buffer` and points the record's stream at byte 20.
// Returns false when the file does not exist; one that cannot be read ends
// the run (FatalError).
bool ReadC18(FileSystem& fs, const std::string& path, uint8_t* buffer, DecodedImage& image) {
  size_t length = 0;
  if (!ReadInputFile(fs, path, {buffer, kFileBufferSize}, length)) return false;
  if (length < kC18HeaderSize) length = kC18HeaderSize;  // nothing after the header: an empty stream
  image.stream = buffer + kC18HeaderSize;
  image.stream_end = buffer + length;
  return true;
}

// Returns false when the stream had a problem, which is then reported.
bool Decode(LumaDecoder& decoder, DecodedImage& image, const std::string& path, Console& console) {
  const char* problem = DecodeLuma(decoder, image);
  if (problem != nullptr) Warn(console, path, problem);
  return problem == nullptr;
}

void NotFound(Console& console, const std::string& path) {
  console.Out(std::string(kFileNotFoundText) + "[" + path + "].\n");
}

// Appends one record and its end offset to the blob and the record list.
void AppendRecord(ImageTables& tables, const uint8_t* record, int32_t length, const std::string& path) {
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

// The group rule: by the group of the previous picture and the first byte of
// this picture's name, the mark printed, whether a mask is read, and the group
// this picture is converted in. The group only moves forward: the masked "C"
// pictures, then the S group (whose first picture prints no mark), then the
// plain pictures; a later "C" name is plain and has no mask.
struct GroupStep {
  uint8_t before;
  char first_byte;  // the row applies to names starting with this byte; 0: any other byte
  std::string_view mark;
  bool reads_mask;
  uint8_t group;
};

constexpr GroupStep kGroupSteps[] = {
    {kMaskGroup, 'C', "m", true, kMaskGroup},  //
    {kMaskGroup, 0, "", false, kSGroup},       //
    {kSGroup, 'S', "s", false, kSGroup},       //
    {kSGroup, 0, "s", false, kPlainGroup},     //
    {kPlainGroup, 0, ".", false, kPlainGroup},
};

const GroupStep& NextGroupStep(uint8_t group, char first_byte) {
  for (const GroupStep& step : kGroupSteps) {
    if (step.before == group && (step.first_byte == 0 || step.first_byte == first_byte)) return step;
  }
  return kGroupSteps[std::size(kGroupSteps) - 1];  // no other group is ever set
}

// What became of a picture's mask file.
struct MaskRead {
  bool found = false;  // false: no mask file, so an empty mask
  bool sound = false;  // decoded without a problem
  std::string path;
};

MaskRead ReadMask(std::string_view root, const CatalogueEntry& entry, LumaDecoder& decoder, PhaseBuffers& buffers,
                  DecodedImage& mask, FileSystem& fs, Console& console) {
  MaskRead read;
  read.path = MaskPath(root, entry.name);
  if (ReadC18(fs, read.path, buffers.mask_file.get(), mask)) {
    read.sound = Decode(decoder, mask, read.path, console);
    read.found = true;
  } else {
    NotFound(console, read.path);
    console.Err("tarnpak: " + ToHostPath(read.path) + ": no such file; " + entry.name +
                " is converted without its mask (fully visible)\n");
  }
  return read;
}

// Readies the mask of a decoded MaskGroup picture for packing. Returns
// false when a mask of another size had its warning.
bool MatchMask(const MaskRead& read, bool picture_sound, const DecodedImage& picture, DecodedImage& mask,
               Console& console) {
  if (!read.found) {
    // No mask file: an empty mask, which leaves every pixel visible.
    mask.width = 0;
    mask.height = 0;
  } else if (read.sound && picture_sound && (mask.width != picture.width || mask.height != picture.height)) {
    // A damaged picture or mask has had its warning already; the size it
    // was left with says nothing about the other file.
    Warn(console, read.path,
         FormatText("mask is %d x %d, its picture %d x %d; pixels are paired by index and those beyond the "
                    "mask stay visible",
                    mask.width, mask.height, picture.width, picture.height)
             .c_str());
    return false;
  }
  return true;
}

}  // namespace

void ConvertImages(std::string_view root, ImageTables& tables, FileSystem& fs, Console& console) {
  ConvertImages(root, ImageCatalogue(), tables, fs, console);
}

void ConvertImages(std::string_view root, std::span<const CatalogueEntry> catalogue, ImageTables& tables,
                   FileSystem& fs, Console& console) {
  PhaseBuffers buffers;
  DecodedImage picture;
  picture.pixels = buffers.picture_pixels.get();
  picture.group = kMaskGroup;
  DecodedImage mask;
  mask.pixels = buffers.shared_output.get();
  for (const CatalogueEntry& entry : catalogue) {
    const GroupStep& step = NextGroupStep(picture.group, entry.name[0]);
    picture.group = step.group;
    if (!step.mark.empty()) console.Out(step.mark);
    MaskRead mask_read;
    if (step.reads_mask) mask_read = ReadMask(root, entry, tables.decoder, buffers, mask, fs, console);
    const std::string path = PicturePath(root, entry.name);
    ImagePhaseProblems& problems = tables.problems;
    if (step.reads_mask) {
      problems.missing_masks += mask_read.found ? 0 : 1;
      problems.warnings += mask_read.found && !mask_read.sound ? 1 : 0;
    }
    if (!ReadC18(fs, path, buffers.picture_file.get(), picture)) {
      NotFound(console, path);
      console.Err("tarnpak: " + ToHostPath(path) + ": no such file; the picture walk stops here: " +
                  std::to_string(PicturesConverted(tables)) + " of " + std::to_string(catalogue.size()) +
                  " pictures converted\n");
      problems.stopped = true;
      break;
    }
    const bool picture_sound = Decode(tables.decoder, picture, path, console);
    problems.warnings += picture_sound ? 0 : 1;
    if (picture.group == kMaskGroup && !MatchMask(mask_read, picture_sound, picture, mask, console)) {
      ++problems.warnings;
    }
    PackImage(picture, mask);
    const int32_t length = EncodeImageRle(picture, buffers.shared_output.get());
    AppendRecord(tables, buffers.shared_output.get(), length, path);
  }
}

}  // namespace tarnpak
