#include "inspect/snx_database.h"

#include <algorithm>
#include <cstring>

#include "catalogue/catalogue.h"
#include "script/phrase_dictionary.h"

namespace tarnpak::inspect {
namespace {

void IndexBank(StringBank& bank) {
  const std::span<const uint8_t> data = bank.data;
  size_t offset = 0;
  while (offset < data.size()) {
    // The layout makes a bank even with one pad byte after its last string;
    // its value carries no meaning, so it is never read as a string.
    if (offset % 2 == 1 && offset + 1 == data.size()) {
      bank.pad_byte = true;
      return;
    }
    const void* nul = std::memchr(data.data() + offset, 0, data.size() - offset);
    if (nul == nullptr || offset > 0xFFFF) {
      bank.unterminated = nul == nullptr;
      bank.unterminated_at = static_cast<uint32_t>(offset);
      return;
    }
    bank.starts.push_back(static_cast<uint16_t>(offset));
    offset = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data.data()) + 1;
  }
}

}  // namespace

void IndexSnxDatabase(const Database& database, SnxDatabase& snx) {
  snx = SnxDatabase{};
  snx.database = &database;
  const auto& records = database.records;
  // The two ID ranges never meet, so an ID below the first bank's marks a
  // script even where it is not the one its position calls for.
  while (snx.script_count < records.size() && records[snx.script_count].entry.uniqueID < kBankIdBase) {
    ++snx.script_count;
  }
  for (uint32_t i = snx.script_count; i < records.size(); ++i) {
    StringBank& bank = snx.banks.emplace_back();
    bank.record = i;
    bank.data = records[i].data;
    IndexBank(bank);
  }
}

ResolvedRef ResolveStringRef(const SnxDatabase& snx, uint32_t ref) {
  const uint32_t bank_number = RefBank(ref);
  if (bank_number >= snx.banks.size()) return {RefStatus::kNoBank, {}};
  const StringBank& bank = snx.banks[bank_number];
  const uint32_t offset = RefOffset(ref);
  if (offset >= bank.data.size()) return {RefStatus::kPastBank, {}};
  const auto* start = reinterpret_cast<const char*>(bank.data.data() + offset);
  const size_t room = bank.data.size() - offset;
  const void* nul = std::memchr(start, 0, room);
  if (nul == nullptr) return {RefStatus::kUnterminated, std::string_view(start, room)};
  const std::string_view text(start, static_cast<size_t>(static_cast<const char*>(nul) - start));
  // An empty message is pooled nowhere; the converter refers it to a
  // string's terminator, where an empty string reads just as well.
  const bool is_start =
      text.empty() || std::binary_search(bank.starts.begin(), bank.starts.end(), static_cast<uint16_t>(offset));
  return {is_start ? RefStatus::kSound : RefStatus::kInsideString, text};
}

void ExpandPhrases(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (IsPhraseCode(byte)) {
      out += kPhraseDictionary[byte - kFirstPhraseCode];
    } else {
      out += c;
    }
  }
}

std::string_view ScriptName(uint32_t index) {
  const auto catalogue = ScriptCatalogue();
  return index < catalogue.size() ? std::string_view(catalogue[index].name) : std::string_view();
}

std::string_view ImageName(uint32_t index) {
  const auto catalogue = ImageCatalogue();
  return index < catalogue.size() ? std::string_view(catalogue[index].name) : std::string_view();
}

const char* RefStatusText(RefStatus status) {
  switch (status) {
    case RefStatus::kSound: return "sound";
    case RefStatus::kNoBank: return "names no string bank";
    case RefStatus::kPastBank: return "points past the end of its bank";
    case RefStatus::kInsideString: return "points inside a string, not at its start";
    case RefStatus::kUnterminated: return "points at bytes that no NUL ends";
  }
  return "?";
}

}  // namespace tarnpak::inspect
