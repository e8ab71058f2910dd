// The inspector's readers over arbitrary database bytes: parsing, the
// structural checks of both kinds, and the script and string listings. None
// may read outside the file, whatever its header and record list claim.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inspect/database_file.h"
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
  for (uint32_t i = 0; i < snx.script_count && i < 8; ++i) {
    listing.clear();
    ListScript(snx, i, i % 2 == 0 ? tarnpak::TextMode::kUtf8 : tarnpak::TextMode::kRaw, listing);
  }
  return 0;
}
