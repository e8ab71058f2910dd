// The three script passes over arbitrary bytes, with tables as a run starts
// them. The input is cut into up to three scripts at 0xFE 0xFE pairs, so that
// jumps of a later script meet the AddressMap entries an earlier one left. A refusal
// (FatalError) is an accepted outcome; anything else that goes wrong is not.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/null_console.h"
#include "platform/fatal_error.h"
#include "script/script_passes.h"

namespace {

std::vector<std::pair<const uint8_t*, size_t>> SplitScripts(const uint8_t* data, size_t size) {
  std::vector<std::pair<const uint8_t*, size_t>> scripts;
  size_t start = 0;
  for (size_t i = 0; i + 1 < size && scripts.size() < 2; ++i) {
    if (data[i] == 0xFE && data[i + 1] == 0xFE) {
      scripts.emplace_back(data + start, i - start);
      start = i + 2;
      ++i;
    }
  }
  scripts.emplace_back(data + start, size - start);
  return scripts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnpak;
  if (size >= kScriptBufferSize) return -1;
  NullConsole console;
  // About 25 MiB of tables: taken once, reset for every input, so that an
  // input costs what its bytes cost.
  static const ScriptTablesPtr tables = CreateScriptTables();
  ResetScriptTables(*tables);
  // Each script in its own exactly sized buffer, so that any read past its
  // length is caught by AddressSanitizer.
  std::vector<std::vector<uint8_t>> buffers;
  for (const auto& [bytes, length] : SplitScripts(data, size)) buffers.emplace_back(bytes, bytes + length);
  static std::vector<uint8_t> output(kScriptBufferSize);
  try {
    for (const auto& buffer : buffers) {
      CollectPass(*tables, {buffer.data(), static_cast<int32_t>(buffer.size()), "fuzz.snx"});
    }
    LayoutStringBanks(*tables, console);
    for (const auto& buffer : buffers) {
      const ScriptSource script{buffer.data(), static_cast<int32_t>(buffer.size()), "fuzz.snx"};
      MapPass(*tables, script);
      const int32_t length = RewritePass(*tables, script, output.data(), console);
      if (length < 0 || length > kScriptBufferSize || length % 2 != 0) __builtin_trap();
      AppendScript(*tables, output.data(), length, "fuzz.snx");
    }
  } catch (const FatalError&) {
  }
  return 0;
}
