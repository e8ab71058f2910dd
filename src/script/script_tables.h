#pragma once

// Everything the script subsystem works in, allocated once per run.

#include <cstdint>
#include <memory>

#include "pdb/record_list.h"
#include "script/script_passes.h"
#include "script/string_pool.h"

namespace tarnpak {

inline constexpr uint32_t kAddressMapEntries = 65536;  // one per 16-bit input offset
inline constexpr uint16_t kNoInstruction = 0xFFFF;     // AddressMap: no instruction start recorded here
inline constexpr uint32_t kMaxScriptLength = 65535;    // bytes; offsets inside a script are 16 bits
// The output form of one script fills at most the 65,536-byte output buffer,
// pad byte included. An instruction may then start at output offset 0xFFFF:
// RecordOffset stores that as written, which reads as "no instruction start",
// so a jump to it ends the run like any jump to no instruction, while a
// script that never jumps there converts.
inline constexpr uint32_t kMaxOutputLength = 65536;
inline constexpr uint32_t kScriptBlobSize = 1048576;   // bytes
inline constexpr uint32_t kScriptListEntries = 256;    // RecordEntries: at most 255 scripts and the end entry

struct ScriptTables {
  StringPool pool;
  StringBanks banks;
  std::unique_ptr<uint16_t[]> address_map;  // filled with kNoInstruction once, never reset
  std::unique_ptr<uint8_t[]> script_blob;   // kScriptBlobSize bytes
  RecordList scripts;                       // offsets into script_blob; count = scripts converted
  uint32_t unknown_names = 0;               // name operands that no catalogue holds, written as 0
};

}  // namespace tarnpak
