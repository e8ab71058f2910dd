/*
 * Builds, resets and hands out the one set of tables that the script passes share. The slot, jump
 * and blob arrays start uninitialised because readers stay below a count, while the AddressMap has
 * none and is filled with a marker.
 */
#include "script/script_tables.h"

#include <algorithm>
#include <cstring>

namespace tarnpak {

// Defined here because script_passes.h only forward-declares ScriptTables, and delete needs the
// complete type to destroy its members.
void ScriptTablesDeleter::operator()(ScriptTables* tables) const { delete tables; }

ScriptTablesPtr CreateScriptTables() {
  ScriptTablesPtr tables(new ScriptTables);
  InitStringPool(tables->pool);
  InitStringBanks(tables->banks);
  tables->address_map = std::make_unique_for_overwrite<uint16_t[]>(kAddressMapEntries);
  std::fill_n(tables->address_map.get(), kAddressMapEntries, kNoInstruction);
  tables->script_blob = std::make_unique_for_overwrite<uint8_t[]>(kScriptBlobSize);
  InitRecordList(tables->scripts, kScriptListEntries, kRecordIdBase);
  tables->recorded.slots = std::make_unique_for_overwrite<uint32_t[]>(kRecordedMessages);
  tables->jumps = std::make_unique_for_overwrite<JumpSite[]>(kMaxJumpSites);
  return tables;
}

void ResetScriptTables(ScriptTables& tables) {
  ResetStringPool(tables.pool);
  ResetStringBanks(tables.banks);
  static_assert(kNoInstruction == 0xFFFF, "the AddressMap is refilled byte by byte");
  std::memset(tables.address_map.get(), 0xFF, kAddressMapEntries * sizeof tables.address_map[0]);
  RecordList& scripts = tables.scripts;
  // Covers the capacity, not the count: AppendScript raises count before it writes entries[count],
  // so one script leaves its end offset in entry 1.
  for (uint32_t i = 0; i < scripts.capacity; ++i) scripts.entries[i].localChunkID = 0;
  scripts.count = 0;
  // Old slots and begin values may stay, since FirstRecorded checks a script's order against
  // recorded.scripts before reading begin.
  tables.recorded.used = 0;
  tables.recorded.scripts = 0;
}

void LayoutStringBanks(ScriptTables& tables, Console& console) {
  LayoutStringBanks(tables.pool, tables.banks, console);
}

std::array<RecordGroup, 2> SnxRecordGroups(ScriptTables& tables) {
  // banks.blob is null until LayoutStringBanks has run, so call this after it.
  return {RecordGroup{&tables.scripts, tables.script_blob.get()}, RecordGroup{&tables.banks.table, tables.banks.blob}};
}

uint32_t ScriptsConverted(const ScriptTables& tables) { return tables.scripts.count; }

uint32_t StringBankCount(const ScriptTables& tables) { return tables.banks.table.count; }

uint32_t UnknownNames(const ScriptTables& tables) { return tables.unknown_names; }

}  // namespace tarnpak
