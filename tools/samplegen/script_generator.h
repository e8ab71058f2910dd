#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnpak::samplegen {

struct ScriptTreeOptions {
  uint64_t seed = 1;
  // About 30,000 distinct messages (about 20 string banks) in place of the
  // game-like few thousand (about 3 banks).
  bool stress = false;
  // With `stress`: how many quarters of its distinct messages (and so of its
  // bytes) the stress tree carries, 1 to 4.
  int stress_quarters = 4;
  // When set, every script aims at this many bytes of input instead of its
  // game-like length (the small seed tree of the fuzz targets).
  size_t target_bytes = 0;
};

// The compiled form of every ScriptCatalogue script, in catalogue order.
// Each is a valid instruction stream of the opcode table, under 65,536 bytes,
// whose rewritten form also fits 65,536 bytes.
std::vector<std::string> GenerateScripts(const ScriptTreeOptions& options);

}  // namespace tarnpak::samplegen
