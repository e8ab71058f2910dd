#include "image/convert_images.h"

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "platform/fatal_error.h"
#include "image/decoded_image.h"
#include "image/image_reduce.h"
#include "image/image_rle.h"
#include "image/luma_decoder.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak {

struct ImageTables {
  std::unique_ptr<uint8_t[]> blob;
  size_t blob_size = 0;
  RecordList records;  // records.count is the picture count
  LumaDecoder decoder;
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

namespace {

// "ファイルが見つかりません[%s].\n", Shift-JIS, around the path.
constexpr char kNotFoundHead[] = "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1[";
constexpr char kNotFoundTail[] = "].\n";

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
// Returns false when the file cannot be opened.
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

// Returns false when the stream had a problem, which is then reported.
bool Decode(LumaDecoder& decoder, DecodedImage& image, const std::string& path, Console& console) {
  const char* problem = DecodeLuma(decoder, image);
  if (problem != nullptr) Warn(console, path, problem);
  return problem == nullptr;
}

void NotFound(Console& console, const std::string& path) {
  console.Out(std::string(kNotFoundHead) + path + kNotFoundTail);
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
  const std::string base = std::string(root) + "\\c18\\";
  for (const CatalogueEntry& entry : catalogue) {
    const std::string path = base + entry.name + ".c18";
    bool has_mask = false;
    bool mask_sound = false;
    std::string mask_path;
    if (picture.group == kPlainGroup) {
      console.Out(".");
    } else if (picture.group == kMaskGroup && entry.name[0] == 'C') {
      mask_path = base + entry.name + "m.c18";
      console.Out("m");
      if (ReadC18(fs, mask_path, buffers.mask_file.get(), mask, console)) {
        mask_sound = Decode(tables.decoder, mask, mask_path, console);
        has_mask = true;
      } else {
        NotFound(console, mask_path);
      }
    } else if (picture.group == kMaskGroup) {
      picture.group = kSGroup;
    } else {
      console.Out("s");
      if (entry.name[0] != 'S') picture.group = kPlainGroup;
    }
    if (!ReadC18(fs, path, buffers.picture_file.get(), picture, console)) {
      NotFound(console, path);
      break;
    }
    const bool picture_sound = Decode(tables.decoder, picture, path, console);
    if (picture.group == kMaskGroup) {
      if (!has_mask) {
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
    PackImage(picture, mask);
    const int32_t length = EncodeImageRle(picture, buffers.shared_output.get());
    AppendRecord(tables, buffers.shared_output.get(), length, path);
  }
}

}  // namespace tarnpak
