#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "inspect/database_file.h"

namespace tarnpak::inspect {

// The classic hex dump: 16 bytes a line, each line the offset of its first
// byte (8 hex digits, counted from `first_offset`), the bytes in hex in two
// groups of eight, and the bytes that are printable ASCII between bars, every
// other byte as '.':
//   00000000  50 61 6c 6d 54 41 52 4e  20 73 6e 78 20 46 69 6c  |PalmTARN snx Fil|
void AppendHexDump(std::string& out, std::span<const uint8_t> bytes, uint32_t first_offset);

// `dump`: the header and record listing of `info`, then for each chosen record
// a title line and the hex dump of its bytes, offsets counted from the record's
// first byte.
void DumpRecords(const DatabaseFile& file, std::span<const uint32_t> indexes, std::string& out);

}  // namespace tarnpak::inspect
