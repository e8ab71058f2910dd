#pragma once

// What the run sequence asks of the image subsystem: the image phase over the
// ImageCatalogue, into a blob and record list allocated once per run.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "pdb/palm_database.h"

namespace tarnpak {

class Console;
class FileSystem;
struct CatalogueEntry;
struct ImageTables;

inline constexpr size_t kImageBlobSize = 4194304;      // bytes of picture records
inline constexpr uint32_t kImageRecordCapacity = 512;  // 511 pictures and the end entry

struct ImageTablesDeleter {
  void operator()(ImageTables* tables) const;
};
using ImageTablesPtr = std::unique_ptr<ImageTables, ImageTablesDeleter>;

// Allocates the ImageBlob and the image record list (and the decoder state,
// whose tables live for the whole run). Smaller sizes are for tests.
ImageTablesPtr CreateImageTables(size_t blob_size = kImageBlobSize, uint32_t record_capacity = kImageRecordCapacity);

// The image phase: every picture of the ImageCatalogue under `root`, with
// its marks and messages. Allocates its file and pixel buffers once. Throws
// FatalError when the records outgrow the blob or the record list.
void ConvertImages(std::string_view root, ImageTables& tables, FileSystem& fs, Console& console);
// The same over another catalogue.
void ConvertImages(std::string_view root, std::span<const CatalogueEntry> catalogue, ImageTables& tables,
                   FileSystem& fs, Console& console);

RecordGroup C18RecordGroup(ImageTables& tables);
uint32_t PicturesConverted(const ImageTables& tables);

// What the image phase met besides sound pictures, each already reported on
// standard error.
struct ImagePhaseProblems {
  uint32_t warnings = 0;       // a damaged picture or mask, a mask of another size
  uint32_t missing_masks = 0;  // masked pictures converted without their mask
  bool stopped = false;        // the walk ended at a missing picture
};
const ImagePhaseProblems& ImageProblems(const ImageTables& tables);

}  // namespace tarnpak
