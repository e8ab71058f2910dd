#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/database_file.h"
#include "inspect/snx_database.h"
#include "inspect/structure_check.h"

namespace tarnpak {
class FileSystem;
}

namespace tarnpak::inspect {

// Where a script uses something: the script record and the output offset of
// its first instruction that does.
struct ScriptUse {
  uint32_t script = 0;
  uint32_t offset = 0;
};

enum class PictureGroup : uint8_t { kPlain, kMasked, kSGroup };

// One picture record as the gallery shows it.
struct PictureView {
  std::string stem;  // file name stem and anchor: the catalogue name, or record_N
  PictureGroup group = PictureGroup::kPlain;
  uint32_t record_bytes = 0;
  bool shown = false;  // decoded and sized: `png` holds it
  int width = 0;       // the reduced size
  int height = 0;
  std::vector<uint8_t> png;
  std::string problem;  // why it is not shown
  // With a data tree: the size of the source picture's frame, or why it is
  // not known or not used.
  bool has_source = false;
  int source_width = 0;
  int source_height = 0;
  std::string source_note;
};

// What one walk over a script record counts.
struct ScriptFacts {
  uint32_t instructions = 0;
  uint32_t messages = 0;  // StringRefs, those of choice lists included
  // Output offsets of the instructions with a name number that names
  // nothing: 0 (the catalogue lacked the name) or past the catalogue.
  std::vector<uint32_t> unknown_names;
};

// Both databases with everything the pages cross-reference, gathered in one
// walk over the scripts.
struct ReportModel {
  const DatabaseFile* snx_file = nullptr;
  const DatabaseFile* c18_file = nullptr;
  SnxDatabase snx;
  std::vector<std::string> script_stems;        // by script record
  std::vector<ScriptFacts> script_facts;        // by script record
  std::vector<std::vector<ScriptUse>> callers;  // by script record: the scripts naming it
  std::vector<PictureView> pictures;            // by picture record
  std::vector<std::vector<ScriptUse>> picture_users;
  std::vector<uint32_t> string_refs;                 // every pooled string, ascending
  std::vector<std::vector<ScriptUse>> string_users;  // parallel to string_refs
  PairCheck check;                                   // what `check` says of the pair
  std::string tree;                                  // the data tree sizes came from, or empty
};

// The stem of script record `index`: its catalogue name, or record_N past it.
std::string ScriptStem(uint32_t index);

PictureGroup GroupOfPicture(uint32_t index);
const char* GroupText(PictureGroup group);

// Builds the model; `tree` (may be empty) is the data root whose pictures
// give the true sizes.
void BuildReportModel(const DatabaseFile& snx_file, const DatabaseFile& c18_file, std::string_view tree, FileSystem& fs,
                      ReportModel& model);

// The position of a pooled string's StringRef (bit 23 clear) in
// model.string_refs, or SIZE_MAX when no pooled string starts there.
size_t FindPooledString(const ReportModel& model, uint32_t ref);

}  // namespace tarnpak::inspect
