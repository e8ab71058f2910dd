/*
 * Turns each catalogue entry, in order, into one run-length coded record appended to the blob in
 * ImageTables. An entry passes through a fixed chain: choose its group, read and decode the mask
 * if the step asks for one, read and decode the picture, reduce and pack, encode, append. One
 * decoder, one set of buffers and two DecodedImage records serve the whole walk, so each entry
 * overwrites what the one before it left. Damage is counted and the walk goes on; a missing
 * picture ends it.
 */
#include "image/convert_images.h"

#include <string>

#include "catalogue/asset_paths.h"
#include "catalogue/catalogue.h"
#include "image/decoded_image.h"
#include "image/image_reduce.h"
#include "image/image_rle.h"
#include "image/luma_decoder.h"
#include "image/picture_steps.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/file_system.h"

namespace tarnpak {

// Defined here because the header only forward-declares ImageTables, and delete needs the complete
// type.
void ImageTablesDeleter::operator()(ImageTables* tables) const { delete tables; }

ImageTablesPtr CreateImageTables(size_t blob_size, uint32_t record_capacity) {
  ImageTablesPtr tables(new ImageTables);
  tables->blob = std::make_unique_for_overwrite<uint8_t[]>(blob_size);
  tables->blob_size = blob_size;
  InitRecordList(tables->records, record_capacity, kRecordIdBase);
  return tables;
}

// The group borrows pointers into `tables`, which must outlive it.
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
    // The step depends on the previous entry's group as well as on the name, so catalogue order
    // matters, and the old group must be passed before the next line replaces it.
    const GroupStep& step = NextGroupStep(picture.group, entry.name[0]);
    picture.group = step.group;
    if (!step.mark.empty()) console.Out(step.mark);
    bool mask_found = false;
    bool mask_sound = false;
    std::string mask_path;
    if (step.reads_mask) {
      mask_path = MaskPath(root, entry.name);
      mask_found = ReadC18(fs, mask_path, buffers.mask_file.get(), mask);
      if (mask_found) {
        mask_sound = Decode(tables.decoder, mask, mask_path, console);
      } else {
        MaskNotFound(console, mask_path, entry.name);
      }
    }
    const std::string path = PicturePath(root, entry.name);
    if (!ReadC18(fs, path, buffers.picture_file.get(), picture)) {
      // The mask's outcome still counts; the picture arguments are passed as true so that the
      // missing picture adds no warning of its own.
      if (step.reads_mask) CountProblems(tables.problems, true, mask_found, mask_sound, true, true);
      PictureNotFound(console, path, PicturesConverted(tables), catalogue.size());
      // Records appended so far stay in `tables`; callers learn of the early end from this flag,
      // not from an exception.
      tables.problems.stopped = true;
      break;
    }
    const bool picture_sound = Decode(tables.decoder, picture, path, console);
    const bool mask_matched = picture.group != kMaskGroup ||
                              MatchMask(mask_found, mask_sound, picture_sound, picture, mask, mask_path, console);
    CountProblems(tables.problems, step.reads_mask, mask_found, mask_sound, picture_sound, mask_matched);
    PackImage(picture, mask);
    // Overwrites the mask's pixels, so it must follow PackImage, which reads them. A picture of
    // size 0 x 0 still yields two bytes, the end byte and the fill.
    const int32_t length = EncodeImageRle(picture, buffers.shared_output.get());
    AppendRecord(tables, buffers.shared_output.get(), length, path);
  }
}

}  // namespace tarnpak
