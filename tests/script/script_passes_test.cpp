#include "script/script_passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "script/script_codec.h"
#include "script/script_tables.h"
#include "support/fake_io.h"

namespace tarnpak {
namespace {

using testing::Bytes;
using testing::RecordingConsole;

// Shift-JIS console texts.
// Laid out by hand: a hex escape runs on through hex digits, so adjacent literals keep the byte after one apart.
// clang-format off
const std::string kBadAddress = "\x95s\x90\xB3\x82\xC8\x83" "A\x83h\x83\x8C\x83X:";
const std::string kUnknownScript = "\x96\xA2\x92m\x82\xCCSNX\x96\xBC\x82\xC5\x82\xB7[";
const std::string kUnknownImage = "\x96\xA2\x92m\x82\xCC" "C18\x96\xBC\x82\xC5\x82\xB7[";
const std::string kUnknownMask = "\x96\xA2\x92m\x82\xCC" "C18M\x96\xBC\x82\xC5\x82\xB7[";
// clang-format on

// The first script's path as our messages show it: in the host's form.
std::string S0Path() { return ToHostPath("root\\snx\\S0.snx"); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Str(const std::string& text) { return Cat({Text(text), {0}}); }

// The run of both script phases over scripts held in memory, as the driver
// runs them: every CollectPass, the bank layout, then per script the
// MapPass, the RewritePass and the append step.
class ScriptRun {
 public:
  // Returns each script's record of the ScriptBlob.
  std::vector<Bytes> Convert(const std::vector<Bytes>& scripts) {
    for (size_t i = 0; i < scripts.size(); ++i) CollectPass(*tables, Source(scripts[i], i));
    LayoutStringBanks(*tables, console);
    console.out.clear();
    Bytes output(kScriptBufferSize, 0xEE);
    for (size_t i = 0; i < scripts.size(); ++i) {
      MapPass(*tables, Source(scripts[i], i));
      const int32_t length = RewritePass(*tables, Source(scripts[i], i), output.data(), console);
      AppendScript(*tables, output.data(), length, paths[i]);
    }
    return Records();
  }

  std::vector<Bytes> Records() const {
    std::vector<Bytes> records;
    const RecordList& list = tables->scripts;
    for (uint32_t i = 0; i < list.count; ++i) {
      records.emplace_back(tables->script_blob.get() + list.Start(i), tables->script_blob.get() + list.Start(i + 1));
    }
    return records;
  }

  ScriptSource Source(const Bytes& script, size_t i) {
    while (paths.size() <= i) paths.push_back("root\\snx\\S" + std::to_string(paths.size()) + ".snx");
    return {script.data(), static_cast<int32_t>(script.size()), paths[i], static_cast<int32_t>(i)};
  }

  std::string FailureOf(const std::vector<Bytes>& scripts) {
    try {
      Convert(scripts);
    } catch (const FatalError& error) {
      return error.what();
    }
    return "no failure";
  }

  ScriptTablesPtr tables = CreateScriptTables();
  RecordingConsole console;
  std::vector<std::string> paths;
};

struct FormCase {
  const char* what;
  Bytes input;
  Bytes output;  // before the pad byte
};

// One instruction of every operand form. The pool holds only the case's own
// strings, so the StringRefs are known: the first string is at 0x000000.
const FormCase kFormCases[] = {
    {"two words", {0x00, 0x34, 0x12, 0xCD, 0xAB}, {0x00, 0x12, 0x34, 0xAB, 0xCD}},
    {"opcode 31, two words", {0x1F, 0x01, 0x00, 0x02, 0x00}, {0x1F, 0x00, 0x01, 0x00, 0x02}},
    {"word, expression", {0x03, 0x34, 0x12, 0x01, 0x00}, {0x03, 0x12, 0x34, 0x01, 0x00}},
    {"expression with words",
     {0x0F, 0x01, 0x00, 0x15, 0x34, 0x12, 0x01, 0x16, 0xCD, 0xAB, 0x00},
     {0x0F, 0x00, 0x01, 0x15, 0x12, 0x34, 0x01, 0x16, 0xAB, 0xCD, 0x00}},
    {"tokens 20 and 24 carry no word, 23 does",
     {0x07, 0x00, 0x00, 0x14, 0x18, 0x17, 0x01, 0x02, 0x00},
     {0x07, 0x00, 0x00, 0x14, 0x18, 0x17, 0x02, 0x01, 0x00}},
    {"jump", {0x10, 0x00, 0x00}, {0x10, 0x00, 0x00}},
    {"expression, jump", {0x11, 0x00, 0x00, 0x00}, {0x11, 0x00, 0x00, 0x00}},
    {"word", {0x13, 0x34, 0x12}, {0x13, 0x12, 0x34}},
    {"message", {0x15, 0x07, 'A', 'B', 0x00}, {0x15, 0x00, 0x00, 0x00}},
    {"bracketed message", {0x15, 0x00, 0x02, 'A', 'B', 0x05, 0x00}, {0x15, 0x80, 0x00, 0x00}},
    {"message list of one", {0x17, 0x05, 0x00, 'A', 'B', 0x00, 0x00}, {0x17, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFF}},
    {"message list of two",
     {0x17, 0x05, 0x00, 'A', 0x00, 'B', 'C', 0x00, 0x00},
     {0x17, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF}},
    {"list strings keep their brackets",
     {0x17, 0x00, 0x00, 0x02, 'A', 0x05, 0x00, 0x00},
     {0x17, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}},
    {"script name", Cat({{0x18}, Str("INIT")}), {0x18, 0x00, 0x80}},
    {"script name, any case", Cat({{0x19}, Str("x_d16")}), {0x19, 0x00, 0xA2}},
    {"opcode 60 script name", Cat({{0x3C}, Str("A_D10")}), {0x3C, 0x00, 0x01}},
    {"word, jump", {0x1C, 0x34, 0x12, 0x00, 0x00}, {0x1C, 0x12, 0x34, 0x00, 0x00}},
    {"byte", {0x6B, 0xAB}, {0x6B, 0xAB}},
    {"image name", Cat({{0x28}, Str("cgdp01")}), {0x28, 0x00, 0x01}},
    {"mask image name", Cat({{0x2A}, Str("CGYS06")}), {0x2A, 0x25}},
    {"word, byte", {0x2B, 0x34, 0x12, 0x07}, {0x2B, 0x12, 0x34, 0x07}},
    {"two bytes", {0x2C, 0x01, 0x02}, {0x2C, 0x01, 0x02}},
    {"inline text", {0x2F, 'h', 'i', 0x00}, {0x2F, 'h', 'i', 0x00}},
    {"empty inline text", {0x2F, 0x00}, {0x2F, 0x00}},
    {"three bytes", {0x32, 0x01, 0x02, 0x03}, {0x32, 0x01, 0x02, 0x03}},
    {"byte, S-group image name", Cat({{0x3D, 0x09}, Str("SG001")}), {0x3D, 0x09, 0x26}},
    {"opcode 22 between the message opcodes", {0x16}, {0x16}},
    {"opcode 108", {0x6C}, {0x6C}},
    {"opcode 255", {0xFF}, {0xFF}},
};

Bytes Padded(Bytes bytes) {
  if (bytes.size() % 2) bytes.push_back(0);
  return bytes;
}

TEST(ScriptPassesTest, EveryOperandFormConsumesAndWritesItsBytes) {
  for (const FormCase& form : kFormCases) {
    SCOPED_TRACE(form.what);
    // A one-byte instruction after it shows where the pass took the next
    // instruction to begin, in both forms.
    ScriptRun run;
    const Bytes input = Cat({form.input, {0xC8}});
    const std::vector<Bytes> records = run.Convert({input});
    EXPECT_EQ(records.at(0), Padded(Cat({form.output, {0xC8}})));
    EXPECT_EQ(run.tables->address_map[0], 0);
    EXPECT_EQ(run.tables->address_map[form.input.size()], form.output.size());
    EXPECT_EQ(run.console.out, "");
  }
}

TEST(ScriptPassesTest, EveryTruncatedInstructionIsRefusedWithinTheBytesRead) {
  for (const FormCase& form : kFormCases) {
    for (size_t length = 1; length < form.input.size(); ++length) {
      SCOPED_TRACE(std::string(form.what) + ", cut to " + std::to_string(length));
      // Exactly the bytes read: a read past them is a sanitizer error.
      const Bytes cut(form.input.begin(), form.input.begin() + static_cast<long>(length));
      ScriptRun run;
      const std::string failure = run.FailureOf({cut});
      EXPECT_NE(failure.find(S0Path() + ": offset 0x"), std::string::npos) << failure;
      EXPECT_NE(failure.find("(instruction at 0x0000, opcode " + std::to_string(form.input[0]) + ")"),
                std::string::npos)
          << failure;
    }
  }
}

TEST(ScriptPassesTest, TruncationMessagesNameTheOffsetAndTheProblem) {
  ScriptRun run;
  EXPECT_EQ(run.FailureOf({{0xC8, 0x15, 0x00, 'A'}}),
            S0Path() + ": offset 0x0003: a string has no terminating 0 before the script ends at 0x0004 "
                       "(instruction at 0x0001, opcode 21)");
  ScriptRun word;
  EXPECT_EQ(word.FailureOf({{0x13, 0x34}}),
            S0Path() + ": offset 0x0001: the instruction needs 2 more bytes, but the script ends at 0x0002 "
                       "(instruction at 0x0000, opcode 19)");
}

TEST(ScriptPassesTest, MessagesAndTheirBracketsShareSlots) {
  ScriptRun run;
  // Laid out by hand: a hex escape runs on through hex digits, so adjacent literals keep the byte after one apart.
  // clang-format off
  const Bytes script = Cat({{0x15, 0x01}, Str("\x02" "AB\x05"), {0x15, 0x02}, Str("AB"),
                            {0x15, 0x00}, Str("\x02" "AB"), {0x15, 0x00}, Str("AB\x05"),
                            {0x15, 0x00}, Str("\x02"), {0x17, 0x00, 0x00}, Str("\x02" "AB\x05"), {0x00}});
  // clang-format on
  const std::vector<Bytes> records = run.Convert({script});
  // Slots: "AB" 0, "\x02AB" 1, "AB\x05" 2, "\x02" 3, "\x02AB\x05" 4.
  EXPECT_EQ(run.tables->pool.count, 5u);
  const Bytes expected = {0x15, 0x80, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x03, 0x15, 0x00,
                          0x00, 0x07, 0x15, 0x00, 0x00, 0x0B, 0x17, 0x00, 0x00, 0x00, 0x00, 0x0D, 0xFF, 0x00};
  EXPECT_EQ(records.at(0), expected);
}

TEST(ScriptPassesTest, EmptyMessagesReferToTheTerminatorOfTheFirstPooledString) {
  ScriptRun run;
  const Bytes script = Cat(
      {{0x15, 0x00}, Str("ABC"), {0x15, 0x00}, Str(""), {0x15, 0x00}, Str("\x02\x05"), {0x17, 0x00, 0x00, 0x00, 0x00}});
  const std::vector<Bytes> records = run.Convert({script});
  EXPECT_EQ(run.tables->pool.count, 1u);
  EXPECT_EQ(records.at(0), (Bytes{0x15, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x03, 0x15, 0x80,
                                  0x00, 0x03, 0x17, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF, 0x00}));
  EXPECT_EQ(run.tables->banks.blob[3], 0);  // the bank's byte at offset 3 is that terminator

  // With nothing pooled there is one empty bank, and offset 0 of it is its end.
  ScriptRun empty;
  EXPECT_EQ(empty.Convert({Cat({{0x15, 0x00}, Str("")})}).at(0), (Bytes{0x15, 0x00, 0x00, 0x00}));
  EXPECT_EQ(empty.tables->banks.table.count, 1u);
  EXPECT_EQ(empty.tables->banks.table.UsedLength(), 0u);
}

TEST(ScriptPassesTest, JumpsRelocateForwardAndBack) {
  ScriptRun run;
  // 0: message (7 bytes in, 4 out); 7: jump to 10; 10: jump to 0; 13: jump to 7.
  const Bytes script =
      Cat({{0x15, 0x00}, Str("AAAA"), {0x10, 0x0A, 0x00, 0x10, 0x00, 0x00, 0x1B, 0x01, 0x00, 0x07, 0x00}});
  const std::vector<Bytes> records = run.Convert({script});
  EXPECT_EQ(records.at(0),
            (Bytes{0x15, 0x00, 0x00, 0x00, 0x10, 0x00, 0x07, 0x10, 0x00, 0x00, 0x1B, 0x00, 0x01, 0x00, 0x04, 0x00}));
  EXPECT_EQ(run.console.out, "");
}

TEST(ScriptPassesTest, AJumpOffItsScriptTakesWhatAnEarlierScriptRecorded) {
  ScriptRun run;
  // The first script has an instruction at input 7, output 3; the second
  // script's own instructions start at 0 and 3 only.
  const Bytes first = Cat({{0x18}, Str("A_D10"), {0xC8}});
  const Bytes second = {0x10, 0x07, 0x00, 0xC8};
  const std::vector<Bytes> records = run.Convert({first, second});
  EXPECT_EQ(records.at(1), (Bytes{0x10, 0x00, 0x03, 0xC8}));
  EXPECT_EQ(run.console.out, "");
  EXPECT_EQ(run.tables->address_map[7], 3);
}

TEST(ScriptPassesTest, ResetTablesConvertAsFreshOnes) {
  const Bytes first = Cat({{0x18}, Str("A_D10"), {0xC8}});
  const Bytes second = {0x10, 0x07, 0x00, 0xC8};  // jumps where only `first` has an instruction
  const Bytes message = Cat({{0x15, 0x00}, Str("BBB"), {0x15, 0x00}, Str("CC")});
  ScriptRun fresh;
  const std::vector<Bytes> expected = fresh.Convert({message});
  const auto bank_bytes = [](const ScriptRun& run) {
    const RecordList& table = run.tables->banks.table;
    return Bytes(run.tables->banks.blob, run.tables->banks.blob + table.UsedLength());
  };

  ScriptRun reused;
  reused.Convert({first, second, Cat({{0x15, 0x00}, Str("AAAA")})});
  ResetScriptTables(*reused.tables);
  // The pool, the banks and the record list start over: "BBB" is the first
  // string again, and the one script the first record.
  EXPECT_EQ(reused.Convert({message}), expected);
  EXPECT_EQ(reused.tables->banks.table.count, fresh.tables->banks.table.count);
  EXPECT_EQ(bank_bytes(reused), bank_bytes(fresh));
  ResetScriptTables(*reused.tables);
  EXPECT_NE(reused.FailureOf({second}), "no failure") << "a jump target of the run before was remembered";
}

TEST(ScriptPassesTest, AJumpWithNoRecordedStartEndsTheRun) {
  struct Case {
    const char* what;
    Bytes script;
    std::string line;
  };
  const Case cases[] = {
      {"into the middle of an instruction", {0x10, 0x10, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00}, "0010->ffff\n"},
      {"to the script's length", {0x10, 0x04, 0x00, 0xC8}, "0004->ffff\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun run;
    const std::string failure = run.FailureOf({c.script});
    EXPECT_EQ(run.console.out, kBadAddress + c.line);
    EXPECT_NE(failure.find(S0Path() + ": offset 0x0001: jump target 0x" + c.line.substr(0, 4)), std::string::npos)
        << failure;
    EXPECT_EQ(run.tables->scripts.count, 0u);  // nothing appended
  }
}

TEST(ScriptPassesTest, UnknownNamesArePrintedOncePerOccurrenceInTheRewritePhase) {
  const Bytes script =
      Cat({{0x18}, Str("Nope"), {0x28}, Str("nope"), {0x19}, Str("Nope"), {0x2A}, Str("C_EM"), {0x18, 0x00}});
  ScriptRun rewrite;
  const std::vector<Bytes> records = rewrite.Convert({script});
  EXPECT_EQ(rewrite.console.out, kUnknownScript + "Nope]\n" + kUnknownImage + "nope]\n" + kUnknownScript + "Nope]\n" +
                                     kUnknownMask + "C_EM]\n" + kUnknownScript + "]\n");
  EXPECT_EQ(records.at(0), (Bytes{0x18, 0x00, 0x00, 0x28, 0x00, 0x00, 0x19, 0x00, 0x00, 0x2A, 0x00, 0x18, 0x00, 0x00}));
}

// A console that keeps both streams in one log, in the order written.
class LoggingConsole final : public Console {
 public:
  void Out(std::string_view text) override { log.append("out[").append(text).append("]"); }
  void Err(std::string_view text) override { log.append("err[").append(text).append("]"); }
  void WaitForKey() override {}
  std::string log;
};

// Both script phases with the rewrite phase's marks, through the one-walk
// rewrite or through the MapPass and the RewritePass: everything printed, the
// failure and the records, as one text.
std::string RewriteLog(const std::vector<Bytes>& scripts, bool one_walk) {
  ScriptTablesPtr tables = CreateScriptTables();
  LoggingConsole console;
  std::vector<std::string> paths;
  for (size_t i = 0; i < scripts.size(); ++i) paths.push_back("root\\snx\\S" + std::to_string(i) + ".snx");
  const auto source = [&](size_t i) {
    return ScriptSource{scripts[i].data(), static_cast<int32_t>(scripts[i].size()), paths[i], static_cast<int32_t>(i)};
  };
  for (size_t i = 0; i < scripts.size(); ++i) CollectPass(*tables, source(i));
  LayoutStringBanks(*tables, console);
  Bytes output(kScriptBufferSize, 0xEE);
  try {
    for (size_t i = 0; i < scripts.size(); ++i) {
      console.Out("1");
      int32_t length = 0;
      if (one_walk) {
        length = MapAndRewritePass(*tables, source(i), output.data(), console, "2");
      } else {
        MapPass(*tables, source(i));
        console.Out("2");
        length = RewritePass(*tables, source(i), output.data(), console);
      }
      console.Out("w");
      AppendScript(*tables, output.data(), length, paths[i]);
    }
  } catch (const FatalError& error) {
    console.log.append("failure[").append(error.what()).append("]");
  }
  const RecordList& list = tables->scripts;
  console.log += FormatText("records %u, %u unknown names:", list.count, UnknownNames(*tables));
  for (uint32_t i = 0; i < list.UsedLength(); ++i) console.log += FormatText(" %02X", tables->script_blob[i]);
  return console.log;
}

TEST(ScriptPassesTest, TheOneWalkRewriteGivesWhatTheTwoPassesGive) {
  const Bytes jump_back_and_on = Cat({{0x10, 0x09, 0x00},
                                      {0x18},
                                      Str("Nope"),
                                      {0x1B, 0x01, 0x00, 0x00, 0x00},
                                      {0x11, 0x00, 0x03, 0x00},
                                      {0x15, 0x00},
                                      Str("AB"),
                                      {0xC8}});
  const struct Case {
    const char* what;
    std::vector<Bytes> scripts;
  } cases[] = {
      {"jumps forward and back, names, messages", {jump_back_and_on}},
      {"a jump into an earlier script's instruction start", {jump_back_and_on, {0x10, 0x09, 0x00, 0xC8}}},
      {"a bad jump after one unknown name and before another",
       {Cat({{0x18}, Str("Nope"), {0x10, 0x40, 0x00}, {0x28}, Str("Gone")})}},
      {"a bad jump in the second script",
       {jump_back_and_on, Cat({{0x28}, Str("Gone"), {0x10, 0x01, 0x00}, {0x18}, Str("Nope")})}},
      {"a jump to the script's length", {{0x10, 0x03, 0x00}}},
      {"empty scripts", {{}, {0xC8}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string log = RewriteLog(c.scripts, true);
    EXPECT_EQ(log, RewriteLog(c.scripts, false));
  }
  // The failures are there to compare, and the rest converts.
  EXPECT_EQ(RewriteLog(cases[1].scripts, true).find("failure"), std::string::npos);
  EXPECT_NE(RewriteLog(cases[2].scripts, true).find("jump target 0x0040"), std::string::npos);
  EXPECT_NE(RewriteLog(cases[3].scripts, true).find("jump target 0x0001"), std::string::npos);

  // The rewrite that outgrows its buffer, with a lookup on every name: the
  // MapPass refuses it before anything is looked up.
  Bytes names;
  for (int i = 0; i < 21846; ++i) names.insert(names.end(), {0x18, 0x00});
  const std::string log = RewriteLog({names}, true);
  EXPECT_EQ(log, RewriteLog({names}, false));
  EXPECT_EQ(log.find(kUnknownScript), std::string::npos);
}

TEST(ScriptPassesTest, RecordsAreEvenAndBackToBack) {
  ScriptRun run;
  const std::vector<Bytes> records = run.Convert({{0x00, 0x01, 0x00, 0x02, 0x00}, {}, {0xC8}});
  const RecordList& list = run.tables->scripts;
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(list.Start(0), 0u);
  EXPECT_EQ(list.Start(1), 6u);  // five bytes of output take six
  EXPECT_EQ(list.Start(2), 6u);  // the empty script
  EXPECT_EQ(list.UsedLength(), 8u);
  EXPECT_EQ(records.at(2), (Bytes{0xC8, 0x00}));

  // A failed read (length below 1) is an empty script too.
  ScriptRun failed;
  Bytes none;
  const ScriptSource source{none.data(), -1, "x.snx"};
  MapPass(*failed.tables, source);
  Bytes output(kScriptBufferSize);
  EXPECT_EQ(RewritePass(*failed.tables, source, output.data(), failed.console), 0);
  EXPECT_EQ(failed.tables->address_map[0], kNoInstruction);
}

TEST(ScriptPassesTest, TheOutputFormWalksBackToTheSameInstructions) {
  // Every form case in one script: walking the output form must visit the
  // instruction starts the MapPass recorded and end at the unpadded length.
  ScriptRun run;
  Bytes script;
  std::vector<uint32_t> starts;
  for (const FormCase& form : kFormCases) {
    starts.push_back(static_cast<uint32_t>(script.size()));
    script.insert(script.end(), form.input.begin(), form.input.end());
  }
  const Bytes record = run.Convert({script}).at(0);

  struct Counter : InstructionVisitor {
    uint32_t refs = 0;
    void MessageRef(uint32_t) { ++refs; }
    void ListRef(uint32_t) { ++refs; }
  } counter;
  ScriptReader reader(record.data(), static_cast<uint32_t>(record.size()), "out");
  for (const uint32_t start : starts) {
    EXPECT_EQ(reader.Offset(), run.tables->address_map[start]);
    WalkInstruction<ScriptForm::kOutput>(reader, counter);
  }
  EXPECT_EQ(record.size(), (reader.Offset() + 1) / 2 * 2);
  EXPECT_EQ(counter.refs, 6u);
}

TEST(ScriptPassesTest, OverlongStringsAreRefused) {
  const std::string kPrefix = "\x88\xE8\x96\xA2\x81\x75";  // becomes one byte
  struct Case {
    const char* what;
    Bytes script;
    std::string failure;  // empty: converts
  };
  const Case cases[] = {
      {"255 bytes fit a PoolSlot", Cat({{0x15, 0x00}, Str(std::string(255, 'A'))}), ""},
      {"256 bytes do not", Cat({{0x15, 0x00}, Str(std::string(256, 'A'))}),
       S0Path() + ": offset 0x0002: a message string of 256 bytes after phrase replacement, longer than the "
                  "255 bytes a PoolSlot holds (instruction at 0x0000, opcode 21)"},
      {"a refusal comes before a fault further on", Cat({{0x15, 0x00}, Str(std::string(256, 'A')), {0x00, 0x01}}),
       S0Path() + ": offset 0x0002: a message string of 256 bytes after phrase replacement, longer than the "
                  "255 bytes a PoolSlot holds (instruction at 0x0000, opcode 21)"},
      {"a refused string names its own instruction",
       Cat({{0x15, 0x00}, Str("B"), {0x15, 0x00}, Str(std::string(256, 'A')), {0x12, 0x00, 0x00}}),
       S0Path() + ": offset 0x0006: a message string of 256 bytes after phrase replacement, longer than the "
                  "255 bytes a PoolSlot holds (instruction at 0x0004, opcode 21)"},
      {"the limit holds after phrase replacement",
       Cat({{0x17, 0x00, 0x00}, Str(kPrefix + std::string(250, 'A') + "\x81\x76"), {0x00}}), ""},
      {"1024 bytes do not fit the working buffer", Cat({{0x18}, Str(std::string(1024, 'N'))}),
       S0Path() + ": offset 0x0001: a string of 1024 bytes, longer than the 1023 bytes a message or name may "
                  "hold (instruction at 0x0000, opcode 24)"},
      {"inline text has no limit", Cat({{0x2F}, Str(std::string(2000, 'T'))}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun run;
    const std::string failure = run.FailureOf({c.script});
    EXPECT_EQ(failure, c.failure.empty() ? "no failure" : c.failure);
  }
}

TEST(ScriptPassesTest, AnOutputFormLongerThanItsBufferIsRefusedBeforeItIsWritten) {
  // Opcode 24 with an empty name takes 2 bytes in and 3 out.
  Bytes script;
  for (int i = 0; i < 21846; ++i) script.insert(script.end(), {0x18, 0x00});
  ScriptRun run;
  const std::string failure = run.FailureOf({script});
  EXPECT_EQ(failure, S0Path() + ": offset 0xaaaa: the rewritten script outgrows 65536 bytes, the most a "
                                "script may take (instruction at 0xaaaa, opcode 24)");
  EXPECT_EQ(run.console.out, "");  // no lookup ran

  script.erase(script.end() - 2, script.end());  // 21845 names: exactly 65535 bytes out
  ScriptRun fits;
  fits.console.out.reserve(1 << 20);
  EXPECT_EQ(fits.Convert({script}).at(0).size(), 65536u);
}

// After a 3-byte jump, 21,844 empty names (2 bytes in, 3 out each) bring
// the output to offset 0xFFFF, where `last` starts.
constexpr uint16_t kInputAtOutput0xFFFF = 3 + 2 * 21844;  // 0xaaab
Bytes ScriptReachingOutput0xFFFF(uint16_t jump_target, const Bytes& last) {
  Bytes script = {0x10, static_cast<uint8_t>(jump_target & 0xFF), static_cast<uint8_t>(jump_target >> 8)};
  for (int i = 0; i < 21844; ++i) script.insert(script.end(), {0x18, 0x00});
  script.insert(script.end(), last.begin(), last.end());
  return script;
}

TEST(ScriptPassesTest, AnOutputFormOfExactly65536BytesFillsTheBuffer) {
  // One byte at 0xFFFF fills the buffer: the script converts, and that
  // instruction's AddressMap entry reads as "no instruction start".
  ScriptRun fits;
  fits.console.out.reserve(1 << 20);
  const Bytes record = fits.Convert({ScriptReachingOutput0xFFFF(0, {0xC8})}).at(0);
  ASSERT_EQ(record.size(), 65536u);
  EXPECT_EQ(record[0xFFFF], 0xC8);
  EXPECT_EQ((Bytes{record[0], record[1], record[2]}), (Bytes{0x10, 0x00, 0x00}));
  EXPECT_EQ(fits.tables->address_map[kInputAtOutput0xFFFF - 2], 0xFFFC);
  EXPECT_EQ(fits.tables->address_map[kInputAtOutput0xFFFF], kNoInstruction);

  // So a jump to that instruction ends the run before any lookup.
  ScriptRun jumps;
  const std::string failure = jumps.FailureOf({ScriptReachingOutput0xFFFF(kInputAtOutput0xFFFF, {0xC8})});
  EXPECT_EQ(jumps.console.out, kBadAddress + "aaab->ffff\n");
  EXPECT_EQ(failure, S0Path() + ": offset 0x0001: jump target 0xaaab is no instruction start of this script, nor of "
                                "any script before it (instruction at 0x0000, opcode 16)");
  EXPECT_EQ(jumps.tables->scripts.count, 0u);

  // Two bytes at 0xFFFF: one beyond the buffer, refused by the MapPass.
  ScriptRun beyond;
  EXPECT_EQ(beyond.FailureOf({ScriptReachingOutput0xFFFF(0, {0x20, 0x01})}),
            S0Path() + ": offset 0xaaab: the rewritten script outgrows 65536 bytes, the most a script may take "
                       "(instruction at 0xaaab, opcode 32)");
  EXPECT_EQ(beyond.console.out, "");
}

TEST(ScriptPassesTest, AScriptMustFitSixteenBitOffsets) {
  ScriptRun longest;
  const std::vector<Bytes> records = longest.Convert({Bytes(65535, 0xC8)});
  EXPECT_EQ(records.at(0).size(), 65536u);
  EXPECT_EQ(longest.tables->address_map[0xFFFE], 0xFFFE);

  ScriptRun too_long;
  EXPECT_EQ(too_long.FailureOf({Bytes(65536, 0xC8)}),
            S0Path() + ": offset 0x0000: the script is 65536 bytes long; offsets inside a script are 16 bits, "
                       "so it may have at most 65535");
}

TEST(ScriptPassesTest, TheScriptBlobAndTheRecordListRefuseTheirOverflow) {
  ScriptRun blob;
  const Bytes output(kScriptBufferSize, 0);
  for (int i = 0; i < 16; ++i) AppendScript(*blob.tables, output.data(), kScriptBufferSize, "s.snx");
  EXPECT_EQ(blob.tables->scripts.UsedLength(), kScriptBlobSize);
  AppendScript(*blob.tables, output.data(), 0, "empty.snx");  // an empty script still fits
  try {
    AppendScript(*blob.tables, output.data(), 2, "t.snx");
    ADD_FAILURE() << "no failure";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "t.snx: ScriptBlob offset 0x100000: the rewritten script of 2 bytes does not fit the "
                               "0 bytes left of the ScriptBlob");
  }
  EXPECT_EQ(blob.tables->scripts.count, 17u);

  ScriptRun list;
  for (int i = 0; i < 255; ++i) AppendScript(*list.tables, output.data(), 2, "s.snx");
  EXPECT_THROW(AppendScript(*list.tables, output.data(), 2, "u.snx"), FatalError);
  EXPECT_EQ(list.tables->scripts.count, 255u);
  EXPECT_EQ(list.tables->scripts.UsedLength(), 510u);
}

}  // namespace
}  // namespace tarnpak
