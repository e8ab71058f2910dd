#pragma once

// What the run sequence asks of the script subsystem: the two script phases
// and the bank layout between them, over tables allocated once per run.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pdb/palm_database.h"

namespace tarnpak {

class Console;
struct ScriptTables;

// The bytes read from one script file. `length` is the count read (below 1
// for an empty file or a failed read); `path` names the file in messages.
// `order` is the script's place among the scripts the collect phase passed,
// counting from 0, when the rewrite is handed the very bytes the collect
// phase saw: the rewrite then takes each message's PoolSlot from what the
// collect phase recorded instead of interning it again. -1: look it up.
struct ScriptSource {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  std::string_view path;
  int32_t order = -1;
};

inline constexpr int32_t kScriptBufferSize = 65536;  // bytes; also the output buffer's size

struct ScriptTablesDeleter {
  void operator()(ScriptTables* tables) const;
};
using ScriptTablesPtr = std::unique_ptr<ScriptTables, ScriptTablesDeleter>;

// Allocates the pool, the StringRef table, the StringBlob, the BankTable, the
// AddressMap (every entry 0xFFFF), the ScriptBlob and the script record list.
ScriptTablesPtr CreateScriptTables();
// Brings the tables back to the state CreateScriptTables leaves, without
// allocating: for a process that converts more than once (the fuzz targets).
void ResetScriptTables(ScriptTables& tables);

void CollectPass(ScriptTables& tables, const ScriptSource& script);
void LayoutStringBanks(ScriptTables& tables, Console& console);
void MapPass(ScriptTables& tables, const ScriptSource& script);
// Writes the output form into `output` (kScriptBufferSize bytes) and returns
// its length, always even.
int32_t RewritePass(ScriptTables& tables, const ScriptSource& script, uint8_t* output, Console& console);
// The MapPass and the RewritePass of one script as the rewrite phase runs
// them, with `between` printed after the MapPass, in one walk of the script:
// each instruction's output offset is where the rewrite writes it, so the
// walk records the AddressMap as it writes, and fills in the jump targets
// once the whole script is mapped. What the rewrite prints is held until
// then and printed after `between`. Anything that refuses the script sends it
// through the two passes one after the other, which refuse it as the run
// always has; the result, the console and the tables are those of the two
// passes in every case.
int32_t MapAndRewritePass(ScriptTables& tables, const ScriptSource& script, uint8_t* output, Console& console,
                          std::string_view between);
void AppendScript(ScriptTables& tables, const uint8_t* output, int32_t length, std::string_view path);

// The two record groups of "snx.pdb": the scripts, then the string banks.
std::array<RecordGroup, 2> SnxRecordGroups(ScriptTables& tables);
uint32_t ScriptsConverted(const ScriptTables& tables);
uint32_t StringBankCount(const ScriptTables& tables);
// Name operands the rewrite phase found in no catalogue, each reported on
// standard error with its script and offset.
uint32_t UnknownNames(const ScriptTables& tables);

}  // namespace tarnpak
