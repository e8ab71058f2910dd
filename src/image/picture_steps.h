#pragma once

// The steps of converting one picture, shared by the image phase's serial
// walk and its pipeline, so that both give the same bytes and the same
// messages: the group rule, reading a c18 file, decoding with a warning, and
// appending the record. Internal to the image subsystem.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "image/convert_images.h"
#include "image/decoded_image.h"
#include "image/luma_decoder.h"
#include "pdb/record_list.h"

namespace tarnpak {

class Console;
class FileSystem;

struct ImageTables {
  std::unique_ptr<uint8_t[]> blob;
  size_t blob_size = 0;
  RecordList records;   // records.count is the picture count
  LumaDecoder decoder;  // the serial walk's decoder; its tables carry from stream to stream
  ImagePhaseProblems problems;
};

// The group rule: by the group of the previous picture and the first byte of
// this picture's name, the mark printed, whether a mask is read, and the group
// this picture is converted in.
struct GroupStep {
  uint8_t before;
  char first_byte;  // the row applies to names starting with this byte; 0: any other byte
  std::string_view mark;
  bool reads_mask;
  uint8_t group;
};
const GroupStep& NextGroupStep(uint8_t group, char first_byte);

void Warn(Console& console, std::string_view path, const char* problem);
// "ファイルが見つかりません[path].\n" on the console, and our line naming
// what follows from it: the picture of `name` without its mask, or the end of
// the walk after `converted` of `total` pictures.
void MaskNotFound(Console& console, std::string_view mask_path, std::string_view name);
void PictureNotFound(Console& console, std::string_view path, uint32_t converted, size_t total);

// Reads a c18 file into `buffer` (kFileBufferSize bytes) and points the
// record's stream at byte 20. Returns false when the file does not exist;
// one that cannot be read ends the run (FatalError).
bool ReadC18(FileSystem& fs, const std::string& path, uint8_t* buffer, DecodedImage& image);

// Decodes with `decoder`; returns false when the stream had a problem, which
// is then reported.
bool Decode(LumaDecoder& decoder, DecodedImage& image, std::string_view path, Console& console);

// After a MaskGroup picture is decoded: an absent mask becomes an empty one,
// and a sound mask of another size than its sound picture is reported (and
// false returned).
bool MatchMask(bool mask_found, bool mask_sound, bool picture_sound, const DecodedImage& picture, DecodedImage& mask,
               std::string_view mask_path, Console& console);

// Counts what one picture met into the phase's problems: its mask (when it
// reads one), the picture itself, the two sizes.
void CountProblems(ImagePhaseProblems& problems, bool reads_mask, bool mask_found, bool mask_sound, bool picture_sound,
                   bool mask_matched);

// Appends one record and its end offset to the blob and the record list.
void AppendRecord(ImageTables& tables, const uint8_t* record, int32_t length, std::string_view path);

}  // namespace tarnpak
