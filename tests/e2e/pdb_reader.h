#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarnpak::e2e {

// A Palm database as the published format defines it, read with no help from
// the converter's writer. The inspector has a reader of its own
// (tools/inspect/pdb_reader.h); this one stays independent of it on
// purpose, so that a fault shared by the two cannot hide. Every structural fault found on the way is listed
// in `problems`; the fields are filled as far as the file allows.
struct PdbRecord {
  uint32_t offset = 0;
  uint8_t attributes = 0;
  uint32_t unique_id = 0;
  std::span<const uint8_t> bytes;  // from its offset to the next record's (or the file's end)
};

struct PdbFile {
  std::vector<uint8_t> data;
  std::string name;  // up to the first NUL of the 32-byte field
  std::vector<uint8_t> name_field;
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t creation_date = 0;
  uint32_t modification_date = 0;
  uint32_t backup_date = 0;
  uint32_t modification_number = 0;
  uint32_t app_info = 0;
  uint32_t sort_info = 0;
  std::string type;
  std::string creator;
  uint32_t unique_id_seed = 0;
  uint32_t next_record_list = 0;
  std::vector<PdbRecord> records;
  std::vector<std::string> problems;
};

PdbFile ReadPdb(std::vector<uint8_t> data);

// The canonical text form of a database that the Perl reader prints too: one
// line per header field, then one line per record with its bytes in hex.
std::string CanonicalDump(const PdbFile& file);

}  // namespace tarnpak::e2e
