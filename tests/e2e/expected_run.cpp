/*
 * Rebuilds the console text, error text and string pool that a converter run should yield, by
 * walking both catalogues in order. PredictRun reads each script once, passing its messages to
 * Intern and its name operands to RewriteConsole, so the texts of two console phases grow side by
 * side in separate strings. LayOut must follow the last Intern, because it turns the finished
 * string list into offsets and banks that the summaries read. ImageConsole then walks the pictures
 * and adds to the same ExpectedRun. The Expect functions share one search that numbers entries
 * from 1.
 */
#include "e2e/expected_run.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>

#include "catalogue/catalogue.h"

namespace tarnpak::e2e {
namespace {

// The run's own console texts, Shift-JIS.
constexpr char kNotFound[] = "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
                             "\x82\xF1";                    // ファイルが見つかりません
constexpr char kUnknown[] = "\x96\xA2\x92\x6D\x82\xCC";     // 未知の
constexpr char kNameSuffix[] = "\x96\xBC\x82\xC5\x82\xB7";  // 名です

// Folds ASCII capitals only, whatever the locale; every other byte comes back unchanged.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int Find(std::span<const CatalogueEntry> range, const std::string& name) {
  for (size_t i = 0; i < range.size(); ++i) {
    const std::string_view entry = range[i].name;
    if (entry.size() != name.size()) continue;
    bool equal = true;
    for (size_t j = 0; j < name.size() && equal; ++j) equal = Fold(entry[j]) == Fold(name[j]);
    // Numbers start at 1, which leaves 0 free for "not found". If two entries fold to the same
    // name, the first one wins.
    if (equal) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The restricted ranges by their first letters: the leading "C" run, and
// everything before the first "A".
std::span<const CatalogueEntry> LeadingRun(bool stop_at_a) {
  const auto images = ImageCatalogue();
  size_t end = 0;
  while (end < images.size() && (stop_at_a ? images[end].name[0] != 'A' : images[end].name[0] == 'C')) ++end;
  // The run is a prefix of the catalogue, so a number found in it equals the entry's number in the
  // full ImageCatalogue.
  return images.first(end);
}

std::string UnknownLine(const char* kind, const std::string& name) {
  // With kind "SNX" and name "abc" this gives 未知のSNX名です[abc] and a newline.
  return std::string(kUnknown) + kind + kNameSuffix + "[" + name + "]\n";
}

// Gives a text its slot on first sight. The key is the text after phrase replacement, so two texts
// that differ only before it share one slot, and one that becomes empty gets none.
void Intern(ExpectedPool& pool, const std::string& text) {
  const std::string key = ModelReplacePhrases(text);
  if (key.empty() || pool.slots.contains(key)) return;
  // The size is read before the push below, so the slot number is the string's index in `strings`.
  pool.slots.emplace(key, static_cast<uint32_t>(pool.strings.size()));
  pool.strings.push_back(key);
}

void LayOut(ExpectedPool& pool) {
  // Holds the bank number in the high 16 bits and the offset within that bank in the low 16.
  uint32_t position = 0;
  pool.bank_starts = {0};
  for (const std::string& text : pool.strings) {
    pool.refs.push_back(position);
    pool.blob.insert(pool.blob.end(), text.begin(), text.end());
    pool.blob.push_back(0);
    // Marks the text and its terminator as bytes that must match; only the bytes added for
    // evenness are set true.
    pool.pad.resize(pool.blob.size(), false);
    position += static_cast<uint32_t>(text.size()) + 1;
    // Tested after the string is in, so a string is never split between banks. An offset of
    // exactly 0x8000 keeps the bank open. At 0x8011 it closes: one pad byte evens out a first bank
    // of that size, the next bank starts at blob byte 0x8012, and position becomes 0x10000.
    if ((position & 0xFFFF) > 0x8000) {
      if (pool.blob.size() % 2 == 1) {
        pool.blob.push_back(0);
        pool.pad.push_back(true);
        ++position;
      }
      pool.bank_starts.push_back(static_cast<uint32_t>(pool.blob.size()));
      position = (position & 0xFFFF0000u) + 0x10000;
    }
  }
  // Taken before the final pad byte, so the total can be odd; pad bytes between banks are counted.
  pool.total = static_cast<uint32_t>(pool.blob.size());
  // If the last string closed its bank, this is the number of the empty bank opened after it, and
  // BankCount counts that bank too.
  pool.last_bank = position >> 16;
  if (pool.blob.size() % 2 == 1) {
    pool.blob.push_back(0);
    pool.pad.push_back(true);
  }
  // The end marker is pushed even for an empty pool, giving {0, 0} and a BankCount of 1.
  pool.bank_starts.push_back(static_cast<uint32_t>(pool.blob.size()));
}

// Our line on standard error beside each unknown name: the script as the
// host names it, the instruction's offset, the kind of name.
std::string UnknownNameError(const std::string& script_path, const SourceInstruction& instruction, const char* kind,
                             const std::string& name) {
  char offset[8];
  std::snprintf(offset, sizeof offset, "0x%04x", instruction.offset);
  return "tarnpak: " + script_path + ": offset " + offset + ": unknown " + kind + " name \"" + name +
         "\", written as 0\n";
}

// Marks and lookup lines of the rewrite of one script; `err` gets our lines.
std::string RewriteConsole(const SourceScript& script, const std::string& script_path, std::string& err) {
  std::string out = "r12";
  for (const SourceInstruction& instruction : script.instructions) {
    for (const SourceOperand& operand : instruction.operands) {
      const char* kind = nullptr;
      // Each operand form is looked up in its own range, so a picture name present in the
      // catalogue can still be unknown as a masked or S-group picture.
      if (operand.form == OperandForm::kScriptName && ExpectScript(operand.text) == 0) {
        out += UnknownLine("SNX", operand.text);
        kind = "script";
      } else if (operand.form == OperandForm::kImageName && ExpectImage(operand.text) == 0) {
        out += UnknownLine("C18", operand.text);
        kind = "picture";
      } else if (operand.form == OperandForm::kMaskImageName && ExpectMaskImage(operand.text) == 0) {
        out += UnknownLine("C18M", operand.text);
        kind = "masked picture";
      } else if (operand.form == OperandForm::kSGroupImageName && ExpectSGroupImage(operand.text) == 0) {
        out += UnknownLine("C18S", operand.text);
        kind = "S-group picture";
      }
      if (kind != nullptr) err += UnknownNameError(script_path, instruction, kind, operand.text);
    }
  }
  return out + "w";
}

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
bool Exists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

// The image phase's marks: "m" for the pictures of the leading "C" run, no
// mark for the first name after it, "s" up to and including the first name
// after the S run, "." for the rest.
std::string ImageConsole(ExpectedRun& run, const std::string& host_root) {
  // The state only moves forward. First letters C, C, A, S, S, T, B give "mm", nothing, "sss" and
  // ".": the A entry ends the mask run whatever its letter, and T still gets an "s" while ending
  // the S-group run.
  enum { kMask, kSGroup, kPlain } state = kMask;
  std::string out;
  for (const CatalogueEntry& entry : ImageCatalogue()) {
    const std::string name = entry.name;
    if (state == kPlain) {
      out += ".";
    } else if (state == kMask && name[0] == 'C') {
      out += "m";
      // A missing mask is only reported; the walk goes on to the picture itself.
      if (!Exists(host_root + "/c18/" + name + "m.c18")) {
        out += std::string(kNotFound) + "[" + run.root + "\\c18\\" + name + "m.c18].\n";
        run.errors += "tarnpak: " + host_root + "/c18/" + name + "m.c18: no such file; " + name +
                      " is converted without its mask (fully visible)\n";
      }
    } else if (state == kMask) {
      state = kSGroup;
    } else {
      out += "s";
      if (name[0] != 'S') state = kPlain;
    }
    // The mark is already in the text here, so the picture that stops the walk shows its mark
    // before the not-found line but is not counted as converted.
    if (!Exists(host_root + "/c18/" + name + ".c18")) {
      out += std::string(kNotFound) + "[" + run.root + "\\c18\\" + name + ".c18].\n";
      run.errors += "tarnpak: " + host_root + "/c18/" + name +
                    ".c18: no such file; the picture walk stops here: " + std::to_string(run.picture_names.size()) +
                    " of " + std::to_string(ImageCatalogue().size()) + " pictures converted\n";
      run.picture_walk_stopped = true;
      break;
    }
    run.picture_names.push_back(name);
  }
  run.pictures = run.picture_names.size();
  return out;
}

}  // namespace

int ExpectScript(const std::string& name) { return Find(ScriptCatalogue(), name); }
int ExpectImage(const std::string& name) { return Find(ImageCatalogue(), name); }
int ExpectMaskImage(const std::string& name) { return Find(LeadingRun(false), name); }
int ExpectSGroupImage(const std::string& name) { return Find(LeadingRun(true), name); }

std::vector<uint8_t> ReadFileBytes(const std::string& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  // Lets the caller tell a missing file from an empty one, since both return no bytes.
  if (found != nullptr) *found = in.good();
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ExpectedRun PredictRun(const std::string& root) {
  ExpectedRun run;
  run.root = root;
  std::string collect = "get all string:", rewrite = "optimize:";
  std::string script_errors;  // a missing script is reported in the collect phase, unknown names in the rewrite
  for (const CatalogueEntry& entry : ScriptCatalogue()) {
    collect += ".";
    bool found = false;
    const std::string path = root + "/snx/" + entry.name + ".snx";
    std::vector<uint8_t> bytes = ReadFileBytes(path, &found);
    if (!found) {
      collect += std::string(kNotFound) + ".\n";
      // The missing script stops both phases, so each gets its own not-found line; in the rewrite
      // it follows an "r" without the "12" of a script that was read.
      rewrite += "r" + std::string(kNotFound) + ".\n";
      // Put in front of the unknown-name lines gathered so far, because the collect phase ends
      // before the rewrite begins.
      script_errors = "tarnpak: " + path +
                      ": no such file; the script walks stop here: " + std::to_string(run.scripts.size()) + " of " +
                      std::to_string(kScriptCount) + " scripts converted\n" + script_errors;
      break;
    }
    SourceScript script = WalkSourceScript(bytes);
    // A script with a problem is recorded but still takes part with the instructions the walk
    // returned.
    if (!script.problem.empty()) run.script_problems.push_back(std::string(entry.name) + ": " + script.problem);
    for (const SourceInstruction& instruction : script.instructions) {
      for (const SourceOperand& operand : instruction.operands) {
        // Operands are interned in script order, which fixes the slot numbers. A single message
        // goes through MessageKey first; list entries are passed as they are.
        if (operand.form == OperandForm::kMessage) Intern(run.pool, MessageKey(operand.text));
        if (operand.form == OperandForm::kMessageList) {
          for (const std::string& text : operand.list) Intern(run.pool, text);
        }
      }
    }
    rewrite += RewriteConsole(script, path, script_errors);
    run.script_names.push_back(entry.name);
    run.script_bytes.push_back(std::move(bytes));
    run.scripts.push_back(std::move(script));
  }
  LayOut(run.pool);
  char summary[96];
  std::snprintf(summary, sizeof summary, "\ntotal:%u\ncount:%zu\nbank:%u\n", run.pool.total, run.pool.strings.size(),
                run.pool.last_bank);
  // Must come before ImageConsole, which appends its own lines to `errors`; assigning later would
  // drop them.
  run.errors = script_errors;
  const std::string images = ImageConsole(run, root);
  run.console =
      collect + "o" + summary + "\n" + rewrite + "\n" + "convert image:" + images + "\n" + "complete.\npress any key";
  char line[200];
  // Needs the picture count and stop flag set by ImageConsole and the banks from LayOut. Either
  // walk stopping early adds "incomplete: "; a missing mask alone does not.
  std::snprintf(line, sizeof line,
                "tarnpak: %sconverted %zu of %d scripts, %zu string banks, %zu of %d pictures; wrote snx.pdb and "
                "c18.pdb\n",
                run.scripts.size() < size_t{kScriptCount} || run.picture_walk_stopped ? "incomplete: " : "",
                run.scripts.size(), kScriptCount, run.pool.BankCount(), run.pictures, kImageCount);
  run.errors += line;
  return run;
}

}  // namespace tarnpak::e2e
