// The three script passes over arbitrary bytes, with tables as a run starts
// them. The input is cut into up to three scripts at 0xFE 0xFE pairs, so that
// jumps of a later script meet the AddressMap entries an earlier one left. A refusal
// (FatalError) is an accepted outcome; anything else that goes wrong is not.
// The rewrite phase runs each script through the one-walk rewrite, whose
// definition is the MapPass and the RewritePass one after the other: both run,
// on tables of their own, and must print, refuse and write the same.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/fatal_error.h"
#include "script/script_passes.h"
#include "script/script_tables.h"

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

// Both streams in one log, in order.
class LogConsole final : public tarnpak::Console {
 public:
  void Out(std::string_view text) override { log.append("out:").append(text); }
  void Err(std::string_view text) override { log.append("err:").append(text); }
  void WaitForKey() override {}
  std::string log;
};

// Both script phases over the scripts; returns what was printed, the
// refusal and the ScriptBlob.
// `recorded`: the rewrite takes each message's slot from the collect phase,
// as the run does, or finds it in the pool again.
std::string Convert(tarnpak::ScriptTables& tables, const std::vector<std::vector<uint8_t>>& buffers, bool one_walk,
                    bool recorded, std::vector<uint8_t>& output) {
  using namespace tarnpak;
  ResetScriptTables(tables);
  LogConsole console;
  const auto source = [&](size_t i) {
    return ScriptSource{buffers[i].data(), static_cast<int32_t>(buffers[i].size()), "fuzz.snx",
                        recorded ? static_cast<int32_t>(i) : -1};
  };
  try {
    for (size_t i = 0; i < buffers.size(); ++i) CollectPass(tables, source(i));
    LayoutStringBanks(tables, console);
    for (size_t i = 0; i < buffers.size(); ++i) {
      const ScriptSource script = source(i);
      int32_t length = 0;
      if (one_walk) {
        length = MapAndRewritePass(tables, script, output.data(), console, "2");
      } else {
        MapPass(tables, script);
        console.Out("2");
        length = RewritePass(tables, script, output.data(), console);
      }
      if (length < 0 || length > kScriptBufferSize || length % 2 != 0) __builtin_trap();
      AppendScript(tables, output.data(), length, "fuzz.snx");
    }
  } catch (const FatalError& error) {
    console.log.append("refused:").append(error.what());
  }
  const auto records = SnxRecordGroups(tables)[0];
  console.log.append(reinterpret_cast<const char*>(records.blob), records.list->UsedLength());
  return console.log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnpak;
  if (size >= kScriptBufferSize) return -1;
  // About 25 MiB of tables each: taken once, reset for every input, so that
  // an input costs what its bytes cost.
  static const ScriptTablesPtr one_walk = CreateScriptTables();
  static const ScriptTablesPtr two_passes = CreateScriptTables();
  // Each script in its own exactly sized buffer, so that any read past its
  // length is caught by AddressSanitizer.
  std::vector<std::vector<uint8_t>> buffers;
  for (const auto& [bytes, length] : SplitScripts(data, size)) buffers.emplace_back(bytes, bytes + length);
  static std::vector<uint8_t> output(kScriptBufferSize);
  const bool recorded = size % 2 == 0;
  if (Convert(*one_walk, buffers, true, recorded, output) != Convert(*two_passes, buffers, false, recorded, output)) {
    __builtin_trap();
  }
  return 0;
}
