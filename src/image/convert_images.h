#pragma once

// What the run sequence asks of the image subsystem: the image phase over the
// ImageCatalogue, into a blob and record list allocated once per run.

#include <cstdint>
#include <memory>
#include <string_view>

#include "pdb/palm_database.h"

namespace tarnpak {

class Console;
class FileSystem;
struct ImageTables;

struct ImageTablesDeleter {
  void operator()(ImageTables* tables) const;
};
using ImageTablesPtr = std::unique_ptr<ImageTables, ImageTablesDeleter>;

// Allocates the ImageBlob and the image record list.
ImageTablesPtr CreateImageTables();

// The image phase: every picture of the ImageCatalogue under `root`, with
// its marks and messages. Allocates its file and pixel buffers once.
void ConvertImages(std::string_view root, ImageTables& tables, FileSystem& fs, Console& console);

RecordGroup C18RecordGroup(ImageTables& tables);
uint32_t PicturesConverted(const ImageTables& tables);

}  // namespace tarnpak
