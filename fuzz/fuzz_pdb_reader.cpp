// The inspector's readers over arbitrary database bytes: parsing, the
// structural checks of both kinds, the listings (as text and as JSON), the
// hex dump and the diff. None may read outside the file, whatever its header
// and record list claim.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inspect/database_diff.h"
#include "inspect/database_file.h"
#include "inspect/info_listing.h"
#include "inspect/json_listing.h"
#include "inspect/picture_sizes.h"
#include "inspect/record_dump.h"
#include "inspect/script_listing.h"
#include "inspect/snx_database.h"
#include "inspect/structure_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnpak::inspect;
  DatabaseFile file;
  file.path = "fuzz.pdb";
  file.bytes.assign(data, data + size);  // exactly the bytes, so a read past them is caught
  std::string error;
  if (!ParseDatabase(file.bytes, file.database, error)) return 0;

  std::vector<std::string> faults;
  CheckSnxDatabase(file, faults);
  CheckC18Database(file, faults);

  SnxDatabase snx;
  IndexSnxDatabase(file.database, snx);
  std::string listing;
  ListStrings(snx, tarnpak::TextMode::kUtf8, listing);
  // The listings of one script and one record per input, picked by the
  // input (and one of the two text modes): they cost the most per byte, and
  // over many inputs every script, record and mode is met.
  const auto pick = [size](size_t count) { return static_cast<uint32_t>(count > 0 ? size % count : 0); };
  std::vector<uint32_t> scripts;
  if (snx.script_count > 0) scripts.push_back(pick(snx.script_count));
  std::vector<uint32_t> records;
  if (!file.database.records.empty()) records.push_back(pick(file.database.records.size()));
  for (uint32_t script : scripts) {
    ListScript(snx, script, size % 2 == 0 ? tarnpak::TextMode::kUtf8 : tarnpak::TextMode::kRaw, listing);
  }

  // The remaining readers walk every record again, several times, building
  // a line or an object each; over large inputs they would slow every run
  // tenfold, so they see the small ones, which reach the same paths.
  if (size > (64u << 10) || file.database.records.size() > 64) return 0;
  // The JSON listings build a tree of objects for every record they show,
  // which under AddressSanitizer costs ten times the rest together: one input
  // in 32 (by its length, so a finding still reproduces) takes them.
  if (size % 32 != 0) return 0;
  PictureSizer sizer;
  listing.clear();
  ListInfo(file, &sizer, listing);
  listing = JsonText(InfoJson(file, sizer));
  listing = JsonText(StringsJson(file, snx));
  listing = JsonText(ScriptsJson(file, snx, scripts));
  listing.clear();
  DumpRecords(file, records, listing);
  DatabaseDiff diff;
  DiffDatabases(file, file, diff);
  return 0;
}
