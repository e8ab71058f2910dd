// Both script phases, as the run drives them, over a generated set of
// scripts shaped like the game's: mostly messages (with the speaker prefixes
// and brackets the phrase dictionary shortens), some repeated, among word and
// Expression instructions, jumps within each script and catalogue names.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/console.h"
#include "script/script_passes.h"
#include "script/script_tables.h"

namespace tarnpak {
namespace {

// Drops the text the passes print and keeps just its length, so no terminal output enters the
// timing; WaitForKey returns at once.
class NullConsole final : public Console {
 public:
  void Out(std::string_view text) override { bytes += text.size(); }
  void Err(std::string_view text) override { bytes += text.size(); }
  void WaitForKey() override {}
  size_t bytes = 0;
};

// 80000 occurrences over 160 scripts give 500 messages each. kMessageOccurrences must not fall
// below kDistinctMessages, or the last messages would get no occurrence of their own.
constexpr int kScripts = 160;
constexpr int kDistinctMessages = 30000;
constexpr int kMessageOccurrences = 80000;

using Bytes = std::vector<uint8_t>;

// One generator with a fixed seed feeds every choice, so each run measures the same input. Adding,
// removing or reordering a draw changes everything generated after it, and results stop being
// comparable.
class ScriptSet {
 public:
  ScriptSet() : random_(20240601) {
    for (int i = 0; i < kDistinctMessages; ++i) messages_.push_back(MakeMessage(i));
    scripts.resize(kScripts);
    for (int m = 0; m < kMessageOccurrences; ++m) {
      // The first occurrence of every message in order, then repeats.
      const size_t index = m < kDistinctMessages ? static_cast<size_t>(m) : random_() % messages_.size();
      // Occurrences 0 to 499 go to script 0, 500 to 999 to script 1. The 30000 first occurrences
      // therefore fill scripts 0 to 59, and the other 100 scripts get repeats.
      pending_[m * kScripts / kMessageOccurrences].push_back(index);
    }
    for (int s = 0; s < kScripts; ++s) BuildScript(s);
    for (const Bytes& script : scripts) input_bytes += script.size();
  }

  std::vector<Bytes> scripts;
  size_t input_bytes = 0;

 private:
  void Put(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
  // Low byte first; bits above 16 are dropped. Jump offsets still fit, because a message with its
  // filler takes at most 95 bytes, so 500 of them stay under 48000.
  void PutWord(Bytes& out, uint32_t value) {
    Put(out, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
  }
  void PutString(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }

  std::string MakeMessage(int i) {
    static const char* const kSpeakers[] = {"\x88\xE8\x96\xA2\x81\x75", "\x90\xB0\x8D\x81\x81\x75",
                                            "\x97\x52\x88\xCB\x81\x75", "\x90\xBA\x81\x75", ""};
    std::string text = kSpeakers[random_() % 5];
    const int characters = 4 + static_cast<int>(random_() % 8);
    for (int c = 0; c < characters; ++c) {
      if (random_() % 4 == 0) {
        text += static_cast<char>(0x88 + random_() % 0x18);  // a kanji
        // Trail bytes run from 0x40 to 0x7E, stopping short of 0x7F, which Shift-JIS does not use.
        text += static_cast<char>(0x40 + random_() % 0x3F);
      } else {
        text += '\x82';  // a hiragana
        text += static_cast<char>(0x9F + random_() % 0x53);
      }
    }
    // No character's trail byte can be an ASCII digit, so the number stands apart from the random
    // text and no two messages are equal.
    text += FormatText("%d", i);  // distinct
    if (text[0] != '\0' && static_cast<uint8_t>(text[0]) >= 0x88) text += "\x81\x76";
    return text;
  }

  // Writes the instructions first and remembers where each begins, then fills in the jumps, so
  // that a jump can lead forward as well as back. Needs messages_ and pending_ complete.
  void BuildScript(int s) {
    Bytes& out = scripts[static_cast<size_t>(s)];
    std::vector<uint32_t> starts;
    std::vector<size_t> jumps;  // offsets of JumpTarget words to fill
    const auto scripts_catalogue = ScriptCatalogue();
    const auto images = ImageCatalogue();
    const auto masks = MaskImageRange();
    const auto sgroup = SGroupImageRange();
    for (const size_t index : pending_[s]) {
      starts.push_back(static_cast<uint32_t>(out.size()));
      const std::string& text = messages_[index];
      if (random_() % 8 == 0) {
        Put(out, {23, 1, 0});  // a choice of two
        PutString(out, text);
        // Drawn from all messages, so the input holds about an eighth more strings than
        // kMessageOccurrences.
        PutString(out, messages_[random_() % messages_.size()]);
        out.push_back(0);
      } else {
        Put(out, {21, 0});
        PutString(out, random_() % 3 == 0 ? "\x02" + text + "\x05" : text);
      }
      // Between messages: words, an Expression, a jump or a name.
      starts.push_back(static_cast<uint32_t>(out.size()));
      // About one name for every four messages.
      const uint32_t filler = random_() % 20;
      if (filler < 6) {
        Put(out, {0, 1, 0, 2, 0});
      } else if (filler < 11) {
        Put(out, {3, 4, 0, 0x15, 0x10, 0x00, 0x01, 0x16, 0x20, 0x00, 0x0A, 0x00});
      } else if (filler < 15) {
        Put(out, {17, 0x15, 0x01, 0x00, 0x0B, 0x00});
        jumps.push_back(out.size());
        // A placeholder, overwritten once every instruction offset is known.
        PutWord(out, 0);
      } else if (filler < 18) {
        Put(out, {40}), PutString(out, images[random_() % images.size()].name);
      } else if (filler < 19) {
        Put(out, {42}), PutString(out, masks[random_() % masks.size()].name);
      } else {
        Put(out, {61, 1}), PutString(out, sgroup[random_() % sgroup.size()].name);
        // This branch writes two instructions, and the second needs its own entry to be a possible
        // jump target.
        starts.push_back(static_cast<uint32_t>(out.size()));
        Put(out, {24}), PutString(out, scripts_catalogue[random_() % scripts_catalogue.size()].name);
      }
    }
    // Recorded even for a script without messages, so starts is never empty when the modulo below
    // is taken.
    starts.push_back(static_cast<uint32_t>(out.size()));
    Put(out, {16});
    jumps.push_back(out.size());
    PutWord(out, 0);
    for (const size_t at : jumps) {
      const uint32_t target = starts[random_() % starts.size()];
      out[at] = static_cast<uint8_t>(target), out[at + 1] = static_cast<uint8_t>(target >> 8);
    }
  }

  std::mt19937 random_;
  std::vector<std::string> messages_;
  std::vector<size_t> pending_[kScripts];
};

// Built on the first call, which the benchmark makes before its timed loop.
const ScriptSet& Scripts() {
  static const ScriptSet set;
  return set;
}

ScriptSource Source(const Bytes& script) { return {script.data(), static_cast<int32_t>(script.size()), "bench.snx"}; }

// Each iteration starts from fresh tables, so creating and freeing them is timed too. Collecting
// covers the whole set before the banks are laid out once; only then is each script mapped,
// rewritten and appended.
void BM_BothScriptPhases(benchmark::State& state) {
  const ScriptSet& set = Scripts();
  std::vector<uint8_t> output(kScriptBufferSize);
  NullConsole console;
  uint32_t banks = 0, strings = 0, blob = 0;
  for (auto _ : state) {
    ScriptTablesPtr tables = CreateScriptTables();
    for (const Bytes& script : set.scripts) CollectPass(*tables, Source(script));
    LayoutStringBanks(*tables, console);
    for (const Bytes& script : set.scripts) {
      MapPass(*tables, Source(script));
      const int32_t length = RewritePass(*tables, Source(script), output.data(), console);
      // The next script overwrites output, so its bytes are appended before the loop goes on.
      AppendScript(*tables, output.data(), length, "bench.snx");
    }
    // Read here because the tables are gone when the iteration ends.
    banks = StringBankCount(*tables);
    strings = tables->pool.count;
    blob = tables->scripts.UsedLength();
    benchmark::DoNotOptimize(tables->script_blob.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.input_bytes));
  state.counters["input_KiB"] = static_cast<double>(set.input_bytes) / 1024;
  state.counters["output_KiB"] = blob / 1024.0;
  state.counters["strings"] = strings;
  state.counters["banks"] = banks;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. It is the peak of the whole process, generated scripts included.
  state.counters["peak_RSS_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_BothScriptPhases)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnpak
