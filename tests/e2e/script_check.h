#pragma once

#include <span>
#include <string>
#include <vector>

#include "e2e/expected_run.h"
#include "e2e/pdb_reader.h"

namespace tarnpak::e2e {

// Walks one script record of "snx.pdb" through the opcode table beside its
// source and lists every way it differs from the rewrite the source demands:
// opcodes, big-endian words and expressions, relocated jumps that land on
// instruction starts, StringRefs that resolve in `banks` to the
// phrase-replaced message (bit 23 for bracketed ones), catalogue numbers,
// inline texts, and the record's exact length.
std::vector<std::string> CheckScriptRecord(const std::string& name, const SourceScript& source,
                                           std::span<const uint8_t> record, const ExpectedPool& pool,
                                           std::span<const PdbRecord> banks);

}  // namespace tarnpak::e2e
