#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/pdb_reader.h"

namespace tarnpak::inspect {

// The pooled strings of one string bank: where each starts, and the bank's
// bytes. Strings lie back to back, each ended by its NUL; one pad byte may
// close a bank whose strings end at an odd offset.
struct StringBank {
  uint32_t record = 0;  // index of the bank's record in the database
  std::span<const uint8_t> data;
  std::vector<uint16_t> starts;  // ascending
  bool pad_byte = false;
  // Bytes at the end of the bank that no NUL ends (beyond a pad byte).
  uint32_t unterminated_at = 0;
  bool unterminated = false;
};

// "snx.pdb" seen as scripts and string banks. Scripts come first, with unique
// IDs below the banks' 0x34F400; every record after them is a bank, bank j
// being the j-th of them.
struct SnxDatabase {
  const Database* database = nullptr;
  uint32_t script_count = 0;
  std::vector<StringBank> banks;
};

void IndexSnxDatabase(const Database& database, SnxDatabase& snx);

inline constexpr uint32_t kBracketFlag = 0x800000;  // StringRef bit 23: the message stood between 0x02 and 0x05
inline uint32_t RefBank(uint32_t ref) { return (ref >> 16) & 0x7F; }
inline uint32_t RefOffset(uint32_t ref) { return ref & 0xFFFF; }

enum class RefStatus : uint8_t {
  kSound,         // the start of a pooled string, or a NUL byte: an empty string
  kNoBank,        // the bank number names no bank record
  kPastBank,      // the offset lies at or beyond the bank's end
  kInsideString,  // inside a bank, but not where a string starts
  kUnterminated,  // the bytes at the offset run to the bank's end with no NUL
};

struct ResolvedRef {
  RefStatus status = RefStatus::kNoBank;
  std::string_view text;  // the stored bytes up to the NUL (phrase codes unexpanded)
};

ResolvedRef ResolveStringRef(const SnxDatabase& snx, uint32_t ref);

// Appends `text` with every phrase code replaced by its dictionary phrase.
void ExpandPhrases(std::string& out, std::string_view text);

// The catalogue name of script record `index`, or an empty view past the
// catalogue.
std::string_view ScriptName(uint32_t index);
std::string_view ImageName(uint32_t index);

const char* RefStatusText(RefStatus status);

}  // namespace tarnpak::inspect
