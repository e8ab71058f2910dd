#pragma once

// Everything the script subsystem works in, allocated once per run.

#include <cstdint>
#include <memory>

#include "pdb/record_list.h"
#include "platform/held_console.h"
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
inline constexpr uint32_t kScriptBlobSize = 1048576;  // bytes
inline constexpr uint32_t kScriptListEntries = 256;   // RecordEntries: at most 255 scripts and the end entry
// Message occurrences whose PoolSlot the collect phase records for the
// rewrite: each one takes at least 3 bytes of the ScriptBlob, so a run that
// fits the blob fits this. Past it, the rewrite interns again.
inline constexpr uint32_t kRecordedMessages = kScriptBlobSize / 3;
inline constexpr uint32_t kNotRecorded = 0xFFFFFFFF;

// The PoolSlot of every message occurrence, script after script in the order
// the collect phase met them; `begin[i]` is where the i-th collected script's
// run starts (kNotRecorded when it did not fit).
struct RecordedSlots {
  std::unique_ptr<uint32_t[]> slots;  // kRecordedMessages entries, touched as filled
  uint32_t begin[kScriptListEntries + 1] = {};
  uint32_t used = 0;
  uint32_t scripts = 0;  // scripts collected so far
};

// A JumpTarget that the one-walk rewrite writes once the walk has recorded
// every instruction start of the script.
struct JumpSite {
  uint16_t target;
  uint16_t word;         // input offset of the target word
  uint16_t instruction;  // input offset of its instruction
  uint32_t output;       // output offset of the word
  uint32_t printed;      // pieces the held console had taken before the jump
};
inline constexpr uint32_t kMaxJumpSites = kMaxScriptLength / 3 + 1;  // a jump takes at least 3 bytes

struct ScriptTables {
  StringPool pool;
  StringBanks banks;
  std::unique_ptr<uint16_t[]> address_map;  // filled with kNoInstruction once, never reset
  std::unique_ptr<uint8_t[]> script_blob;   // kScriptBlobSize bytes
  RecordList scripts;                       // offsets into script_blob; count = scripts converted
  RecordedSlots recorded;
  std::unique_ptr<JumpSite[]> jumps;  // kMaxJumpSites entries, touched as used
  HeldConsole held;                   // what the rewrite of one script prints, until its marks are out
  uint32_t unknown_names = 0;         // name operands that no catalogue holds, written as 0
};

}  // namespace tarnpak
