#include "script/script_tables.h"

#include <algorithm>

namespace tarnpak {

void ScriptTablesDeleter::operator()(ScriptTables* tables) const { delete tables; }

ScriptTablesPtr CreateScriptTables() {
  ScriptTablesPtr tables(new ScriptTables);
  InitStringPool(tables->pool);
  InitStringBanks(tables->banks);
  tables->address_map = std::make_unique_for_overwrite<uint16_t[]>(kAddressMapEntries);
  std::fill_n(tables->address_map.get(), kAddressMapEntries, kNoInstruction);
  tables->script_blob = std::make_unique_for_overwrite<uint8_t[]>(kScriptBlobSize);
  InitRecordList(tables->scripts, kScriptListEntries, kRecordIdBase);
  return tables;
}

void LayoutStringBanks(ScriptTables& tables, Console& console) {
  LayoutStringBanks(tables.pool, tables.banks, console);
}

std::array<RecordGroup, 2> SnxRecordGroups(ScriptTables& tables) {
  return {RecordGroup{&tables.scripts, tables.script_blob.get()},
          RecordGroup{&tables.banks.table, tables.banks.blob.get()}};
}

uint32_t ScriptsConverted(const ScriptTables& tables) { return tables.scripts.count; }

uint32_t StringBankCount(const ScriptTables& tables) { return tables.banks.table.count; }

uint32_t UnknownNames(const ScriptTables& tables) { return tables.unknown_names; }

}  // namespace tarnpak
