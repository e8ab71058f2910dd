#pragma once

#include <string>
#include <vector>

#include "inspect/database_file.h"

namespace tarnpak {
class FileSystem;
}

namespace tarnpak::inspect {

// The structural faults of a database written by the converter, one line
// each, prefixed by the file's path. An empty list means the file is sound.

// "snx.pdb": the fixed header, record offsets in bounds and in order, even
// records, unique IDs, whole instructions, jumps to instruction starts,
// catalogue numbers in range, and StringRefs at the start of a string of an
// existing bank.
void CheckSnxDatabase(const DatabaseFile& file, std::vector<std::string>& faults);

// "c18.pdb": the fixed header, offsets, even records, unique IDs, and every
// picture record decoding exactly: no 0xFE control byte, no block past the
// record, its end byte, at most the one fill byte after it.
void CheckC18Database(const DatabaseFile& file, std::vector<std::string>& faults);

enum class CheckVerdict : uint8_t {
  kSound,      // no fault (warnings may remain)
  kFaulty,     // one fault or more, or a file that cannot be read
  kSwapped,    // the picture database given first and the script database second
  kWrongKind,  // a database of the other kind where one kind belongs
};
const char* CheckVerdictText(CheckVerdict verdict);  // "sound", "faulty", "swapped", "wrong_kind"

struct CheckedFile {
  std::string shown_path;
  std::string kind;  // "snx", "c18", "other"; empty when the file cannot be read
  size_t records = 0;
};

// The check of a converted pair. A swapped or wrong-kind pair is told in
// `problem` alone: its records, read as the wrong thing, would give a fault
// for nearly every byte. Warnings are no faults: a conversion that holds
// fewer records than the catalogues have names is incomplete.
struct PairCheck {
  CheckedFile snx;
  CheckedFile c18;
  CheckVerdict verdict = CheckVerdict::kSound;
  std::string problem;
  std::vector<std::string> faults;
  std::vector<std::string> warnings;
};

void CheckPair(FileSystem& fs, std::string_view snx_path, std::string_view c18_path, PairCheck& check);

}  // namespace tarnpak::inspect
