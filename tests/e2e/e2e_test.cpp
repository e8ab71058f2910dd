// End-to-end tests: the converter runs as a process over a generated data
// tree, and its two databases are read back with our own reader, with
// libjpeg and with Debian's Palm::PDB. The tree, the converter and the work
// directory come from the environment (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "catalogue/catalogue.h"
#include "e2e/expected_run.h"
#include "e2e/pdb_reader.h"
#include "e2e/picture_check.h"
#include "e2e/run_process.h"
#include "e2e/script_check.h"
#include "e2e/test_tree.h"

namespace tarnpak::e2e {
namespace {

namespace fs = std::filesystem;

// Only the exact setting "stress" selects the stress bounds; any other value gets the ordinary
// ones.
bool StressTree() { return Setting("TARNPAK_E2E_VARIANT") == "stress"; }

// The prediction is made on the first call, from the tree path alone, and then kept for the life
// of the process. Tests can therefore hold references into it, and no converter output can
// influence what they compare against.
const ExpectedRun& Expected() {
  static const ExpectedRun run = PredictRun(Setting("TARNPAK_E2E_TREE"));
  return run;
}

// What one run left behind: the process result and both databases already parsed. RunConverter
// does not check the exit code, so a failed run also comes back as a value and the calling test
// has to check it.
struct ConverterRun {
  ProcessResult process;
  PdbFile snx, c18;
};

// `leftover`: bytes to put in both databases' places first, as an earlier
// run (or anything else) might have left there.
ConverterRun RunConverter(const std::string& directory, const std::string& leftover = "",
                          const std::vector<std::string>& options = {}) {
  // Clearing the directory first means that whatever is found afterwards was written by this run
  // or is the leftover text. The test that lists the output directory depends on this. Each caller
  // passes its own directory, since a shared one would wipe an earlier run's files.
  fs::remove_all(directory);
  fs::create_directories(directory);
  if (!leftover.empty()) {
    // The unnamed stream is destroyed at the end of the statement, so each file is flushed and
    // closed before the converter starts.
    for (const char* name : {"/snx.pdb", "/c18.pdb"}) std::ofstream(directory + name, std::ios::binary) << leftover;
  }
  ConverterRun run;
  // Options go ahead of the tree's root, which is the last argument.
  std::vector<std::string> arguments = options;
  arguments.push_back(Expected().root);
  // No output path is among the arguments; the databases are looked for in the directory handed to
  // RunIn.
  run.process = RunIn(directory, Setting("TARNPAK_E2E_CONVERTER"), arguments);
  run.snx = ReadPdb(ReadFileBytes(directory + "/snx.pdb"));
  run.c18 = ReadPdb(ReadFileBytes(directory + "/c18.pdb"));
  return run;
}

// The run with default options, made once by whichever test asks first and shared by the others. A
// test can thus be run alone or in any order, provided it calls this before touching the "first"
// directory.
const ConverterRun& FirstRun() {
  static const ConverterRun run = RunConverter(Setting("TARNPAK_E2E_WORK") + "/first");
  return run;
}

// An empty list gives an empty text, so comparing the result with "" both checks for no problems
// and prints every problem on failure. A list holding one empty line still gives "\n" and fails.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The first byte where two texts part, with some context, for a readable
// failure on a 100 KB console.
std::string FirstDifference(const std::string& got, const std::string& want) {
  // If one text is a prefix of the other, i stops at the end of the shorter one.
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  // The excerpt starts up to 40 bytes early: a difference at byte 100 shows bytes 60 to 159, one
  // at byte 12 starts from 0. As from is at most i, and i at most either length, substr cannot
  // throw.
  const size_t from = i < 40 ? 0 : i - 40;
  return "differs at byte " + std::to_string(i) + "\n  got:  ..." + got.substr(from, 100) + "\n  want: ..." +
         want.substr(from, 100);
}

// ---------------------------------------------------------------------------
// The generated tree itself: inside every limit of the formats.

TEST(GeneratedTree, ScriptsWalkCleanlyInsideEveryLimit) {
  const ExpectedRun& run = Expected();
  // An incomplete tree ends the test here, because the totals and the bounds below describe a full
  // set of scripts.
  ASSERT_EQ(run.scripts.size(), size_t{kScriptCount}) << "a script file is missing from the tree";
  EXPECT_EQ(Join(run.script_problems), "");
  size_t input = 0, output = 0;
  for (size_t s = 0; s < run.scripts.size(); ++s) {
    const SourceScript& script = run.scripts[s];
    SCOPED_TRACE(run.script_names[s]);
    EXPECT_LT(script.length, 65536u);
    // Adding the low bit rounds an odd length up to the even size its record takes: 65535 becomes
    // 65536 and still passes, while 65537 becomes 65538 and fails.
    EXPECT_LE(script.output_length + (script.output_length & 1), 65536u);
    input += script.length;
    output += script.output_length + (script.output_length & 1);
    // The offsets are gathered in a pass of their own because a jump may lead forward to an
    // instruction not yet visited. A target inside an instruction, or past the last one, is then
    // missing from the set.
    std::set<uint32_t> starts;
    for (const SourceInstruction& instruction : script.instructions) starts.insert(instruction.offset);
    for (const SourceInstruction& instruction : script.instructions) {
      for (const SourceOperand& operand : instruction.operands) {
        if (operand.form == OperandForm::kJumpTarget) {
          EXPECT_TRUE(starts.contains(operand.value)) << operand.value;
        }
        if (operand.form == OperandForm::kMessage) {
          EXPECT_LE(MessageKey(operand.text).size(), 255u);
          EXPECT_FALSE(MessageKey(operand.text).empty());
        }
        for (const std::string& text : operand.list) EXPECT_LE(text.size(), 255u);
      }
    }
  }
  std::printf("tree: %zu bytes of scripts (%zu rewritten), %zu distinct strings, %u bytes pooled, %zu banks\n", input,
              output, run.pool.strings.size(), run.pool.total, run.pool.BankCount());
  // This total already includes the rounding of each script to an even length, so it is the space
  // the records take together.
  EXPECT_LE(output, 1048576u) << "the rewritten scripts must fit the ScriptBlob";
  EXPECT_LT(run.pool.strings.size(), 65536u);
  EXPECT_LE(run.pool.BankCount(), 31u);
  // The bounds on both sides keep each variant at its intended scale: the stress tree must fill 17
  // to 23 banks, the ordinary one only 3 or 4.
  if (StressTree()) {
    EXPECT_GE(run.pool.strings.size(), 27000u);
    EXPECT_LE(run.pool.strings.size(), 33000u);
    EXPECT_GE(run.pool.BankCount(), 17u);
    EXPECT_LE(run.pool.BankCount(), 23u);
  } else {
    EXPECT_GE(input, 1000000u);
    EXPECT_LE(input, 2000000u);
    EXPECT_GE(run.pool.BankCount(), 3u);
    EXPECT_LE(run.pool.BankCount(), 4u);
  }
}

// Counts the features that the conversion tests rely on being present, so that those tests cannot
// pass merely because the tree never exercises a case. The shares are checked by multiplying
// integers: messages * 10 > instructions * 4 asks for more than 40 percent.
TEST(GeneratedTree, ScriptsUseEveryOpcodeAndLookLikeAGame) {
  const ExpectedRun& run = Expected();
  std::set<int> opcodes;
  size_t instructions = 0, messages = 0, bracketed = 0, spoken = 0, names = 0, unknown = 0, respelled = 0;
  size_t jumps_back = 0, jumps_forward = 0, word_tokens = 0;
  // Maps each line to the indexes of the scripts that hold it. A line repeated within one script
  // adds the same index again, so only lines found in at least two scripts count as shared.
  std::map<std::string, std::set<size_t>> scripts_of_line;
  std::set<std::string> unknown_kinds;
  for (size_t s = 0; s < run.scripts.size(); ++s) {
    for (const SourceInstruction& instruction : run.scripts[s].instructions) {
      ++instructions;
      opcodes.insert(instruction.opcode);
      for (const SourceOperand& operand : instruction.operands) {
        switch (operand.form) {
          case OperandForm::kMessage: {
            ++messages;
            bracketed += IsBracketed(operand.text);
            const std::string key = ModelReplacePhrases(MessageKey(operand.text));
            // The range test on the first byte comes first and is false for an empty key, whose
            // key[0] reads as 0, so back() is reached only when there is a last byte.
            spoken += key[0] >= 0x11 && key[0] <= 0x1B && key.back() == 0x1C;
            scripts_of_line[key].insert(s);
            break;
          }
          // A jump to its own instruction counts as backward.
          case OperandForm::kJumpTarget: (operand.value <= instruction.offset ? jumps_back : jumps_forward) += 1; break;
          case OperandForm::kExpression:
            for (uint8_t token : operand.expression) word_tokens += token >= 21 && token <= 23;
            break;
          case OperandForm::kScriptName:
          case OperandForm::kImageName:
          case OperandForm::kMaskImageName:
          case OperandForm::kSGroupImageName: {
            ++names;
            // The lookups return a number counted from 1, with 0 for a name they do not know. That
            // is why the catalogue is indexed with number - 1 below.
            const int number = operand.form == OperandForm::kScriptName      ? ExpectScript(operand.text)
                               : operand.form == OperandForm::kImageName     ? ExpectImage(operand.text)
                               : operand.form == OperandForm::kMaskImageName ? ExpectMaskImage(operand.text)
                                                                             : ExpectSGroupImage(operand.text);
            if (number == 0) {
              ++unknown;
              unknown_kinds.insert(std::to_string(static_cast<int>(operand.form)));
            } else {
              const auto range = operand.form == OperandForm::kScriptName ? ScriptCatalogue() : ImageCatalogue();
              // The name was found, so a byte-for-byte mismatch with the catalogue's spelling
              // means it was written differently.
              respelled += std::string_view(range[static_cast<size_t>(number) - 1].name) != operand.text;
            }
            break;
          }
          default: break;
        }
      }
    }
  }
  EXPECT_EQ(opcodes.size(), 256u) << "every opcode value appears somewhere";
  EXPECT_GT(messages * 10, instructions * 4) << "mostly message instructions";
  EXPECT_GT(bracketed * 20, messages) << "some bracketed messages";
  EXPECT_GT(spoken * 2, messages) << "many lines with a speaker prefix and the closing bracket";
  EXPECT_GT(jumps_back, 100u);
  EXPECT_GT(jumps_forward, 100u);
  EXPECT_GT(word_tokens, 100u);
  // The set holds the operand forms that had an unknown name, so its size is 4 only if script,
  // image, mask image and SGroup image names each had one.
  EXPECT_EQ(unknown_kinds.size(), 4u) << "unknown names of all four kinds";
  EXPECT_LT(unknown * 20, names) << "only a few unknown names";
  EXPECT_GT(respelled * 50, names) << "some names in another letter case";
  const size_t shared = static_cast<size_t>(std::count_if(scripts_of_line.begin(), scripts_of_line.end(),
                                                          [](const auto& line) { return line.second.size() > 1; }));
  EXPECT_GT(shared, 100u) << "lines repeated across scripts";
}

TEST(GeneratedTree, PicturesAreBaselineStreamsTheConverterAccepts) {
  const std::string root = Setting("TARNPAK_E2E_TREE");
  std::map<std::string, int> kinds;
  int odd_sizes = 0;
  for (size_t k = 0; k < ImageCatalogue().size(); ++k) {
    const std::string name = ImageCatalogue()[k].name;
    // The first 37 catalogue entries have a second file, the same name with "m" added, which is
    // their mask. The picture record test uses the same boundary, so the two must change together.
    const bool masked = k < 37;
    GreyPicture pictures[2];
    for (int m = 0; m < (masked ? 2 : 1); ++m) {
      const std::string file_name = name + (m == 1 ? "m" : "") + ".c18";
      SCOPED_TRACE(file_name);
      bool found = false;
      const std::vector<uint8_t> file = ReadFileBytes(root + "/c18/" + file_name, &found);
      ASSERT_TRUE(found);
      EXPECT_LE(file.size(), 262144u) << "the converter reads at most 262,144 bytes of a file";
      const StreamLayout layout = InspectStream(file);
      EXPECT_EQ(layout.problem, "");
      EXPECT_EQ(layout.sof0, 1);
      EXPECT_EQ(layout.other_frames, 0);
      EXPECT_EQ(layout.scans, 1);
      EXPECT_EQ(layout.restart_definitions + layout.restart_markers, 0);
      EXPECT_TRUE(layout.table_precision_8);
      EXPECT_TRUE(layout.ends_with_eoi);
      // A fatal check, because the count bounds the loop over the per-component fields below.
      ASSERT_TRUE(layout.components == 1 || layout.components == 3) << layout.components;
      // The converter takes tables by component position: component 0 the
      // luminance tables 0, components 1 and 2 the chroma tables 1, all in
      // one interleaved scan.
      EXPECT_EQ(layout.scan_components, layout.components);
      for (int c = 0; c < layout.components; ++c) {
        EXPECT_EQ(layout.quant_table[c], c == 0 ? 0 : 1) << "component " << c;
        EXPECT_EQ(layout.huffman_tables[c], c == 0 ? 0x00 : 0x11) << "component " << c;
      }
      if (layout.components == 3) {
        EXPECT_EQ(layout.sampling[1], 0x11);
        EXPECT_EQ(layout.sampling[2], 0x11);
        // A sampling byte holds the horizontal factor in its high half and the vertical in its low
        // half: 0x22 is 2x2, 0x21 is 2x1 and 0x11 is 1x1.
        EXPECT_TRUE(layout.sampling[0] == 0x11 || layout.sampling[0] == 0x21 || layout.sampling[0] == 0x22);
      } else {
        EXPECT_EQ(layout.sampling[0], 0x11) << "a grey scan has one block per MCU";
      }
      EXPECT_LE(layout.width * layout.height, 1048576);
      pictures[m] = DecodeWithLibjpeg(file);
      EXPECT_EQ(pictures[m].problem, "");
      EXPECT_EQ(pictures[m].width, layout.width);
      // Only the picture itself is tallied; masks would otherwise inflate the counts of sizes and
      // samplings.
      if (m == 0) {
        const bool standard = layout.width == 640 && layout.height == 480;
        odd_sizes += !standard && !(layout.width == 690 && layout.height == 480);
        // The sampling byte is written in decimal, so 0x22, 0x21 and 0x11 appear as 34, 33 and 17.
        // A 640 x 480 colour picture at 2x2 is counted under "640x480/3/34".
        ++kinds[std::to_string(layout.width) + "x" + std::to_string(layout.height) + "/" +
                std::to_string(layout.components) + "/" + std::to_string(layout.sampling[0])];
      }
    }
    if (masked) {
      EXPECT_EQ(pictures[1].width, pictures[0].width);
      EXPECT_EQ(pictures[1].height, pictures[0].height);
      size_t black = 0, between = 0;
      // Two separate tallies per pixel: values below 16 count as black, 48 to 207 as between. The
      // gaps on either side keep decoding noise near the extremes out of the soft-edge count.
      for (uint8_t v : pictures[1].pixels) black += v < 16, between += v >= 48 && v < 208;
      EXPECT_GT(black * 20, pictures[1].pixels.size()) << name << "m: the figure shows";
      // Black must cover more than a twentieth and less than eight tenths of the mask, which rules
      // out one that is nearly all figure or all backdrop.
      EXPECT_LT(black * 10, pictures[1].pixels.size() * 8) << name << "m: the backdrop is transparent";
      EXPECT_GT(between, 500u) << name << "m: soft edges";
    }
  }
  // Looking up an absent key in the map yields 0, so a missing kind fails its check instead of
  // throwing.
  EXPECT_GT(kinds["640x480/3/34"], 208) << "mostly 640 x 480 colour at 2x2";
  EXPECT_GE(kinds["690x480/3/34"] + kinds["690x480/3/33"] + kinds["690x480/3/17"] + kinds["690x480/1/17"], 5);
  EXPECT_GE(kinds["640x480/3/33"], 5);
  EXPECT_GE(kinds["640x480/3/17"], 5);
  EXPECT_GE(kinds["640x480/1/17"], 5);
  EXPECT_GE(odd_sizes, 3);
}

// ---------------------------------------------------------------------------
// A run of the converter over the tree.

TEST(Conversion, ConsoleShowsEveryMarkAndTheSummary) {
  const ConverterRun& run = FirstRun();
  EXPECT_EQ(run.process.exit_code, 0);
  // The texts are compared as a bool so that a mismatch prints only the short excerpt and not both
  // consoles in full.
  EXPECT_TRUE(run.process.out == Expected().console) << FirstDifference(run.process.out, Expected().console);
  EXPECT_EQ(run.process.err, Expected().errors);
}

TEST(Conversion, LeavesTheTwoDatabasesAndNothingElse) {
  // Called for its effect: it creates and fills the directory if no earlier test has done so.
  FirstRun();
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Setting("TARNPAK_E2E_WORK") + "/first")) {
    names.insert(entry.path().filename().string());
  }
  // Sets are compared because a directory is listed in no particular order. A stray temporary or
  // log file would fail this too.
  EXPECT_EQ(names, (std::set<std::string>{"c18.pdb", "snx.pdb"}));
}

// Checks the header fields and record rules that both databases share; only the name and the type
// differ between them.
void ExpectFixedHeader(const PdbFile& file, const std::string& name, const std::string& type) {
  EXPECT_EQ(Join(file.problems), "");
  // The whole 32-byte field is compared, so the bytes after the name must be zero. The name passed
  // in must fit the field, as the copy below has no bound of its own.
  std::vector<uint8_t> name_field(32, 0);
  std::copy(name.begin(), name.end(), name_field.begin());
  EXPECT_EQ(file.name_field, name_field);
  EXPECT_EQ(file.attributes, 0);
  EXPECT_EQ(file.version, 0);
  // Both dates are constants and not the time of the run, without which two runs could not give
  // identical files.
  EXPECT_EQ(file.creation_date, 0xAF000000u);
  EXPECT_EQ(file.modification_date, 0xAF000000u);
  EXPECT_EQ(file.backup_date, 0u);
  EXPECT_EQ(file.modification_number, 0u);
  EXPECT_EQ(file.app_info, 0u);
  EXPECT_EQ(file.sort_info, 0u);
  EXPECT_EQ(file.type, type);
  EXPECT_EQ(file.creator, "TarN");
  EXPECT_EQ(file.unique_id_seed, 0u);
  EXPECT_EQ(file.next_record_list, 0u);
  for (const PdbRecord& record : file.records) {
    EXPECT_EQ(record.attributes, 0);
    // Records are padded to an even length, so the checks of their contents have to allow for a
    // last byte that carries no data.
    EXPECT_EQ(record.bytes.size() % 2, 0u) << "record " << record.unique_id << " has an odd length";
  }
}

TEST(Conversion, SnxDatabaseHasTheFixedHeaderAndOneRecordPerScriptAndBank) {
  const PdbFile& snx = FirstRun().snx;
  ExpectFixedHeader(snx, "PalmTARN snx File", "aSNX");
  const size_t scripts = Expected().scripts.size(), banks = Expected().pool.BankCount();
  // The counts must agree before any indexing: scripts fill the front of the record list and banks
  // follow, so bank j is record scripts + j.
  ASSERT_EQ(snx.records.size(), scripts + banks);
  // Script 5 has id 0x34F305, while the banks start again at 0x34F400 whatever the number of
  // scripts. The two ranges stay apart as long as there are at most 256 scripts.
  for (size_t i = 0; i < scripts; ++i) EXPECT_EQ(snx.records[i].unique_id, 0x34F300 + i);
  for (size_t j = 0; j < banks; ++j) EXPECT_EQ(snx.records[scripts + j].unique_id, 0x34F400 + j);
}

TEST(Conversion, EveryScriptRecordIsItsSourceRewritten) {
  const PdbFile& snx = FirstRun().snx;
  const ExpectedRun& run = Expected();
  ASSERT_EQ(snx.records.size(), run.scripts.size() + run.pool.BankCount());
  // A view into the records kept by FirstRun, not a copy. Each script is checked together with the
  // banks because its strings live there and not in its own record.
  const std::span<const PdbRecord> banks(snx.records.data() + run.scripts.size(), run.pool.BankCount());
  std::vector<std::string> problems;
  for (size_t s = 0; s < run.scripts.size(); ++s) {
    const auto found = CheckScriptRecord(run.script_names[s], run.scripts[s], snx.records[s].bytes, run.pool, banks);
    problems.insert(problems.end(), found.begin(), found.end());
    // Stops after the script that takes the list past 40, since one systematic error would
    // otherwise be reported for every script.
    if (problems.size() > 40) break;
  }
  EXPECT_EQ(Join(problems), "");
}

TEST(Conversion, StringBanksHoldThePooledStringsInOrder) {
  const PdbFile& snx = FirstRun().snx;
  const ExpectedPool& pool = Expected().pool;
  const size_t scripts = Expected().scripts.size();
  ASSERT_EQ(snx.records.size(), scripts + pool.BankCount());
  for (size_t j = 0; j < pool.BankCount(); ++j) {
    SCOPED_TRACE("bank " + std::to_string(j));
    const std::span<const uint8_t> bank = snx.records[scripts + j].bytes;
    // bank_starts has one entry more than there are banks; the last one closes the final bank.
    const uint32_t start = pool.bank_starts[j], end = pool.bank_starts[j + 1];
    // Fatal, because the loop below indexes the bank by the predicted length.
    ASSERT_EQ(bank.size(), end - start);
    size_t differences = 0;
    // Padding positions are left out, so any value is accepted there. Differences are summed into
    // one expectation instead of one failure per byte.
    for (uint32_t i = start; i < end; ++i) differences += !pool.pad[i] && bank[i - start] != pool.blob[i];
    EXPECT_EQ(differences, 0u);
    // A bank followed by another must have passed 32768 bytes, and none may exceed 33024, which is
    // 256 more. The last one holds what remains and has no lower bound.
    if (j + 1 < pool.BankCount()) {
      EXPECT_GT(bank.size(), 32768u);
    }
    EXPECT_LE(bank.size(), 33024u);
  }
}

TEST(Conversion, C18DatabaseHasTheFixedHeaderAndOneRecordPerPicture) {
  const PdbFile& c18 = FirstRun().c18;
  ExpectFixedHeader(c18, "PalmTARN c18 File", "aC18");
  ASSERT_EQ(c18.records.size(), Expected().pictures);
  for (size_t k = 0; k < c18.records.size(); ++k) EXPECT_EQ(c18.records[k].unique_id, 0x34F300 + k);
  if (Expected().pictures == 0) {
    // With no records the file is just the 78-byte database header and the two filler bytes after
    // the record list.
    EXPECT_EQ(c18.data.size(), 80u);
  }
}

// Each record goes through three stages: it must decode, it must be the exact encoding our own
// encoder gives for the decoded bytes, and those bytes must agree with libjpeg's decode of the
// source picture and, for the first 37, of its mask.
TEST(Conversion, EveryPictureRecordAgreesWithLibjpegsDecode) {
  const PdbFile& c18 = FirstRun().c18;
  const ExpectedRun& run = Expected();
  ASSERT_EQ(c18.records.size(), run.pictures);
  std::vector<std::string> problems;
  for (size_t k = 0; k < run.pictures && problems.size() < 40; ++k) {
    const std::string& name = run.picture_names[k];
    const GreyPicture picture = DecodeWithLibjpeg(ReadFileBytes(run.root + "/c18/" + name + ".c18"));
    ASSERT_EQ(picture.problem, "") << name;
    GreyPicture mask;
    if (k < 37) {
      mask = DecodeWithLibjpeg(ReadFileBytes(run.root + "/c18/" + name + "m.c18"));
      ASSERT_EQ(mask.problem, "") << name << "m";
    }
    const RleDecoding decoded = ModelDecodeImageRle(c18.records[k].bytes);
    if (!decoded.problem.empty()) {
      problems.push_back(name + ": " + decoded.problem);
      // Without decoded bytes there is nothing to encode again or compare, so the loop moves on to
      // the next picture.
      continue;
    }
    const std::vector<uint8_t> canonical = ModelEncodeImageRle(decoded.bytes);
    // Only the first encoded_length bytes are compared, which leaves out what may follow the
    // encoded data in the record. A mismatch here is noted but the pixels are still compared, so
    // one failure shows both.
    if (!std::equal(canonical.begin(), canonical.end(), c18.records[k].bytes.begin(),
                    c18.records[k].bytes.begin() + static_cast<std::ptrdiff_t>(decoded.encoded_length)) ||
        canonical.size() != decoded.encoded_length) {
      problems.push_back(name + ": the record is not the one encoding the run-length rules allow");
    }
    // A null mask tells the comparison that the picture has none.
    const auto found = ComparePacking(name, decoded.bytes, picture, k < 37 ? &mask : nullptr);
    problems.insert(problems.end(), found.begin(), found.end());
  }
  EXPECT_EQ(Join(problems), "");
}

TEST(Conversion, PalmPdbForPerlReadsWhatWeRead) {
  const std::string directory = Setting("TARNPAK_E2E_WORK") + "/first";
  // The files must exist before the command below opens them by path.
  FirstRun();
  for (const char* file : {"snx.pdb", "c18.pdb"}) {
    SCOPED_TRACE(file);
    const std::string dump_path = Setting("TARNPAK_E2E_WORK") + "/" + file + ".dump";  // beside, not among, the outputs
    const std::string command =
        "perl '" + Setting("TARNPAK_E2E_PDB_DUMP") + "' '" + directory + "/" + file + "' >'" + dump_path + "'";
    // A nonzero status covers a missing perl or module as well as a file that the module rejects.
    ASSERT_EQ(std::system(command.c_str()), 0) << "Palm::PDB (Debian's libpalm-pdb-perl) could not load " << file;
    const std::vector<uint8_t> dump = ReadFileBytes(dump_path);
    const std::string theirs(dump.begin(), dump.end());
    // Our dump is made from the databases as our reader parsed them, so equal texts mean that two
    // independent readers agree on the same files.
    const std::string ours = CanonicalDump(std::string(file) == "snx.pdb" ? FirstRun().snx : FirstRun().c18);
    EXPECT_TRUE(theirs == ours) << FirstDifference(theirs, ours);
  }
}

// The second run also finds longer files in the databases' places: they are
// replaced whole, with nothing of them left at the end.
TEST(Conversion, SecondRunWritesIdenticalBytesOverOlderFiles) {
  const ConverterRun& first = FirstRun();
  // Each file starts as 5,242,880 bytes of 0x5A. That must be longer than either finished
  // database, or a converter that failed to cut off the old tail would go unnoticed.
  const ConverterRun second = RunConverter(Setting("TARNPAK_E2E_WORK") + "/second", std::string(5 << 20, '\x5A'));
  EXPECT_EQ(second.process.exit_code, 0);
  // The console is compared with the first run's, so it may not mention the older files.
  EXPECT_TRUE(second.process.out == first.process.out);
  EXPECT_TRUE(second.snx.data == first.snx.data) << "snx.pdb differs between two runs";
  EXPECT_TRUE(second.c18.data == first.c18.data) << "c18.pdb differs between two runs";
}

// The first run takes the default, one job per processor. One job is the
// serial path; every other count must give it byte for byte, on the console
// and in both files.
TEST(Conversion, EveryJobCountWritesTheSameBytes) {
  const ConverterRun serial = RunConverter(Setting("TARNPAK_E2E_WORK") + "/jobs-1", "", {"-j", "1"});
  // The serial run is checked against the default run here, and the other job counts are checked
  // against the serial one, which ties all of them together.
  EXPECT_EQ(serial.process.exit_code, 0);
  EXPECT_TRUE(serial.process.out == FirstRun().process.out);
  EXPECT_EQ(serial.process.err, FirstRun().process.err);
  EXPECT_TRUE(serial.snx.data == FirstRun().snx.data) << "snx.pdb: the default and -j 1 differ";
  EXPECT_TRUE(serial.c18.data == FirstRun().c18.data) << "c18.pdb: the default and -j 1 differ";
  for (const char* jobs : {"2", "5", "32"}) {
    // Each count has its own directory, and the long option is used here where the serial run used
    // the short one, so both spellings are exercised.
    const ConverterRun run = RunConverter(Setting("TARNPAK_E2E_WORK") + "/jobs-" + jobs, "", {"--jobs", jobs});
    EXPECT_EQ(run.process.exit_code, 0) << jobs;
    EXPECT_TRUE(run.process.out == serial.process.out)
        << "-j " << jobs << ": " << FirstDifference(run.process.out, serial.process.out);
    EXPECT_EQ(run.process.err, serial.process.err) << "-j " << jobs;
    EXPECT_TRUE(run.snx.data == serial.snx.data) << "-j " << jobs << ": snx.pdb differs";
    EXPECT_TRUE(run.c18.data == serial.c18.data) << "-j " << jobs << ": c18.pdb differs";
  }
}

}  // namespace
}  // namespace tarnpak::e2e
