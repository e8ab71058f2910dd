/*
 * Writes database records as readable text, appending to the caller's string. DumpRecords puts the
 * general listing first, then a title for each chosen record, and AppendHexDump formats the bytes
 * of those that are placed.
 */
#include "inspect/record_dump.h"

#include <algorithm>

#include "inspect/info_listing.h"
#include "inspect/record_choice.h"
#include "platform/console.h"

namespace tarnpak::inspect {
namespace {

constexpr size_t kBytesPerLine = 16;
constexpr char kHexDigits[] = "0123456789abcdef";

// Accepts 0x20 to 0x7E, so control bytes, 0x7F and bytes of multibyte text cannot upset the
// columns.
char Printable(uint8_t byte) { return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.'; }

}  // namespace

void AppendHexDump(std::string& out, std::span<const uint8_t> bytes, uint32_t first_offset) {
  for (size_t line = 0; line < bytes.size(); line += kBytesPerLine) {
    // The last row may be short: 20 bytes give rows of 16 and 4.
    const std::span<const uint8_t> row = bytes.subspan(line, std::min(kBytesPerLine, bytes.size() - line));
    out += FormatText("%08zx ", first_offset + line);
    for (size_t i = 0; i < kBytesPerLine; ++i) {
      if (i == kBytesPerLine / 2) out += ' ';
      if (i < row.size()) {
        out += ' ';
        out += kHexDigits[row[i] >> 4];
        out += kHexDigits[row[i] & 15];
      } else {
        // Three spaces stand in for a space and two digits, which keeps the text column aligned on
        // a short row.
        out += "   ";
      }
    }
    out += "  |";
    for (const uint8_t byte : row) out += Printable(byte);
    out += "|\n";
  }
}

void DumpRecords(const DatabaseFile& file, std::span<const uint32_t> indexes, std::string& out) {
  ListInfo(file, nullptr, out);
  for (const uint32_t index : indexes) {
    // Indexes are used unchecked, so each must be below the record count, as those from
    // ChooseRecords are.
    const DatabaseRecord& record = file.database.records[index];
    out += FormatText("\nrecord %u, %s, at %u", index, RecordLabel(file.database, index).c_str(),
                      record.entry.localChunkID);
    // A record that is not placed has no bytes to show, so its title line ends here and the loop
    // goes on to the next one.
    if (!record.placed) {
      out += ": its offsets lie outside the file's data\n";
      continue;
    }
    out += FormatText(", %zu bytes\n", record.data.size());
    AppendHexDump(out, record.data, 0);
  }
}

}  // namespace tarnpak::inspect
