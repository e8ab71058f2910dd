#pragma once

// The three passes over one script (collect, map, rewrite) and the steps they
// share. The passes themselves are declared in script/script_phases.h.

#include <cstdint>
#include <string_view>

namespace tarnpak {

class Console;
class ScriptReader;

// A Message string after the bracket rule: a string that begins with 0x02
// and ends with 0x05 before its terminator stands for the bytes between.
struct MessageText {
  std::string_view text;
  bool bracketed = false;
};
MessageText ApplyBracketRule(std::string_view message);

// Stores the low 16 bits of the output offset at the low 16 bits of the
// input offset.
void RecordOffset(uint16_t* address_map, uint32_t input_offset, uint32_t output_offset);

// The output offset for a jump to `target`, read at the reader's position.
// No recorded instruction start there ends the run: the relocation line on
// the console, then a FatalError naming the script and the offset.
uint16_t RelocateJump(const uint16_t* address_map, uint16_t target, const ScriptReader& site, Console& console);

}  // namespace tarnpak
