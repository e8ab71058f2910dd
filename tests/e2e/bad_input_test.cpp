// End-to-end runs over damaged data trees. Each tree is a few files under the build tree: a missing file
// ends a walk, so a tree with only its first scripts or pictures is a whole
// run. Pictures are made with libjpeg and then damaged by hand.
//
// A refused script ends the run with exit code 1 before either database is
// touched; a damaged picture gets a warning and a record, and the run goes
// on. Either way no half-written or stale database may be left behind.

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e/pdb_reader.h"
#include "e2e/run_process.h"
#include "e2e/test_tree.h"
#include "support/jpeg_fixtures.h"

namespace tarnpak::e2e {
namespace {

const std::set<std::string> kDatabases = {"c18.pdb", "snx.pdb"};

// The "tarnpak: warning: " lines of standard error.
std::vector<std::string> Warnings(const std::string& err) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < err.size()) {
    const size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.starts_with("tarnpak: warning: ")) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Scripts.

void Append(Bytes& script, std::initializer_list<uint8_t> bytes) { script.insert(script.end(), bytes); }

// One script of one message of `length` bytes.
std::vector<Bytes> OneMessage(size_t length) {
  Bytes script;
  AppendMessage(script, std::string(length, 'a'));
  return {script};
}

struct ScriptCase {
  const char* name;
  std::function<std::vector<Bytes>()> scripts;  // the first scripts of the catalogue
  size_t failing;                               // the script that is refused
  std::string problem;                          // the whole line after "tarnpak: <path>: "
  bool exact = true;  // false: the problem (if any) at an offset that the test does not work out
};

std::vector<ScriptCase> ScriptCases() {
  std::vector<ScriptCase> cases;
  cases.push_back({"LastInstructionRunsPastTheEnd",
                   [] {
                     return std::vector<Bytes>{{18, 0x34, 0x12, 18, 0x07}};
                   },
                   0,
                   "offset 0x0004: the instruction needs 2 more bytes, but the script ends at 0x0005 (instruction at "
                   "0x0003, opcode 18)"});
  cases.push_back({"UnterminatedMessage",
                   [] {
                     return std::vector<Bytes>{{21, 0, 'a', 'b'}};
                   },
                   0,
                   "offset 0x0002: a string has no terminating 0 before the script ends at 0x0004 (instruction at "
                   "0x0000, opcode 21)"});
  cases.push_back({"Script70000Bytes", [] { return std::vector<Bytes>{Bytes(70000, 0x16)}; }, 0,
                   "script is 65536 bytes or longer; offsets inside a script are 16 bits, so a script must be at "
                   "most 65535 bytes"});
  cases.push_back({"Message600Bytes", [] { return OneMessage(600); }, 0,
                   "offset 0x0002: a message string of 600 bytes after phrase replacement, longer than the 255 bytes "
                   "a PoolSlot holds (instruction at 0x0000, opcode 21)"});
  cases.push_back({"Message1500Bytes", [] { return OneMessage(1500); }, 0,
                   "offset 0x0002: a string of 1500 bytes, longer than the 1023 bytes a message or name may hold "
                   "(instruction at 0x0000, opcode 21)"});
  cases.push_back({"Name2000Bytes",
                   [] {
                     Bytes script(3 + 1 + 2000 + 1, 'N');
                     std::copy_n(std::data({uint8_t{18}, uint8_t{1}, uint8_t{0}, uint8_t{24}}), 4, script.begin());
                     script.back() = 0;
                     return std::vector<Bytes>{script};
                   },
                   0,
                   "offset 0x0004: a string of 2000 bytes, longer than the 1023 bytes a message or name may hold "
                   "(instruction at 0x0003, opcode 24)"});
  // Opcode 24 with an empty name takes 2 bytes in and 3 out: after 21,846
  // of them the output passes the 65,536 bytes of its buffer.
  cases.push_back({"OutputOverflows",
                   [] {
                     Bytes script;
                     for (int i = 0; i < 30000; ++i) Append(script, {24, 0});
                     return std::vector<Bytes>{script};
                   },
                   0,
                   "offset 0xaaaa: the rewritten script outgrows 65536 bytes, the most a script may take (instruction "
                   "at 0xaaaa, opcode 24)"});
  // Two sound scripts, then one that jumps where no script has an
  // instruction: the run ends in the rewrite phase, with both phases' work
  // for the first two done and nothing of it written.
  cases.push_back({"JumpToNoInstruction",
                   [] {
                     Bytes first, second = {18, 1, 0}, third = {18, 1, 0, 16, 0x01, 0x00};
                     AppendMessage(first, "hello");
                     return std::vector<Bytes>{first, second, third};
                   },
                   2,
                   "offset 0x0004: jump target 0x0001 is no instruction start of this script, nor of any script "
                   "before it (instruction at 0x0003, opcode 16)"});
  // An output of exactly 65,536 bytes whose last instruction, at output
  // offset 0xFFFF, is a jump target: that offset reads as no instruction.
  cases.push_back({"JumpToOutputOffset0xFFFF",
                   [] {
                     Bytes script = {16, 0xAB, 0xAA};
                     for (int i = 0; i < 21844; ++i) Append(script, {24, 0});
                     Append(script, {200});
                     return std::vector<Bytes>{script};
                   },
                   0,
                   "offset 0x0001: jump target 0xaaab is no instruction start of this script, nor of any script "
                   "before it (instruction at 0x0000, opcode 16)"});
  cases.push_back({"RandomBytes",
                   [] {
                     std::mt19937 random(20261220);  // raw output: the same bytes on every platform
                     Bytes script(4096);
                     for (uint8_t& byte : script) byte = static_cast<uint8_t>(random());
                     return std::vector<Bytes>{script};
                   },
                   0, "", false});
  // 31 banks of about 32.8 KB hold about 1,017,000 bytes: the 16th script
  // of these needs a 32nd bank.
  cases.push_back({"TextForMoreThan31Banks", [] { return MessageScripts(18); }, 15,
                   "this message string would need a 32nd string bank; the BankTable holds 31 banks", false});
  return cases;
}

class BadScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(BadScript, IsRefusedWithItsMessageAndNoDatabaseIsWritten) {
  const ScriptCase& c = GetParam();
  const std::string root = NewTree(std::string("script-") + c.name);
  const std::vector<Bytes> scripts = c.scripts();
  for (size_t i = 0; i < scripts.size(); ++i) WriteBytes(HostPath(ModelScriptPath(root, i)), scripts[i]);
  const Outcome outcome = RunOver(root, Work() + "/runs/script-" + c.name);
  ExpectRefusedRun(outcome);
  const std::string err = WithoutMissingFileLines(outcome.process.err);  // the tree holds only a few scripts
  const std::string head = "tarnpak: " + HostPath(ModelScriptPath(root, c.failing)) + ": ";
  if (c.exact) {
    EXPECT_EQ(err, head + c.problem + "\n");
  } else {
    EXPECT_TRUE(err.starts_with(head + "offset 0x")) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    if (!c.problem.empty()) {
      EXPECT_NE(err.find(": " + c.problem + " (instruction at 0x"), std::string::npos) << err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BadScript, ::testing::ValuesIn(ScriptCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Pictures.

// A libjpeg stream of a greyscale picture; `adjust` changes the settings
// after the defaults.
Bytes EncodeGrey(int width, int height, const std::function<uint8_t(int, int)>& pixel,
                 const std::function<void(jpeg_compress_struct&)>& adjust = {}) {
  Bytes samples(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      samples[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel(x, y);
  }
  return testing::EncodeWithLibjpeg(samples, width, height, 1, 85, 1, 1, false, adjust);
}

// The 20-byte header the converter passes over, then the stream.
Bytes C18(const Bytes& stream) { return testing::MakeC18(stream, 0x5A); }

constexpr int kWidth = 64, kHeight = 48;

Bytes Picture(int seed) {
  return C18(
      EncodeGrey(kWidth, kHeight, [seed](int x, int y) { return static_cast<uint8_t>(x * 3 + y * 2 + seed * 40); }));
}

// Black (visible) on the left, white (transparent) on the right.
Bytes Mask(int width = kWidth, int height = kHeight) {
  return C18(EncodeGrey(width, height, [width](int x, int) { return static_cast<uint8_t>(x < width / 2 ? 0 : 255); }));
}

// The position of the 0xFF of the first marker `code` among the segments
// before the scan, in a stream that starts with SOI.
size_t FindSegment(const Bytes& stream, uint8_t code) {
  size_t at = 2;
  while (at + 4 <= stream.size() && stream[at] == 0xFF) {
    if (stream[at + 1] == code) return at;
    if (stream[at + 1] == 0xDA) break;
    at += 2 + (size_t{stream[at + 2]} << 8 | stream[at + 3]);
  }
  ADD_FAILURE() << "no marker 0x" << std::hex << int{code};
  return 0;
}

Bytes Stream(const Bytes& file) { return Bytes(file.begin() + 20, file.end()); }

// The first DQT rewritten with 16-bit factors: the same values, two bytes each.
Bytes WithSixteenBitQuantTable(const Bytes& file) {
  const Bytes stream = Stream(file);
  const size_t dqt = FindSegment(stream, 0xDB);
  const size_t length = size_t{stream[dqt + 2]} << 8 | stream[dqt + 3];
  Bytes segment = {0xFF, 0xDB, 0, 2 + 1 + 128, static_cast<uint8_t>(0x10 | (stream[dqt + 4] & 0x0F))};
  for (int k = 0; k < 64; ++k) Append(segment, {0, stream[dqt + 5 + static_cast<size_t>(k)]});
  Bytes out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(dqt));
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(dqt + 2 + length), stream.end());
  return C18(out);
}

// A DHT of 510 AC codes before the scan; an AC list holds 495.
Bytes WithOversizedHuffmanTable(const Bytes& file) {
  Bytes stream = Stream(file);
  const size_t sos = FindSegment(stream, 0xDA);
  constexpr size_t kCodes = 510;
  Bytes segment = {0xFF, 0xC4, (2 + 17 + kCodes) >> 8, (2 + 17 + kCodes) & 0xFF, 0x10};
  for (int i = 1; i <= 16; ++i) segment.push_back(i >= 15 ? 255 : 0);
  for (size_t i = 0; i < kCodes; ++i) segment.push_back(static_cast<uint8_t>(i));
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(sos), segment.begin(), segment.end());
  return C18(stream);
}

Bytes WithZeroWidth(const Bytes& file) {
  Bytes stream = Stream(file);
  const size_t sof = FindSegment(stream, 0xC0);
  stream[sof + 2 + 5] = 0;
  stream[sof + 2 + 6] = 0;
  return C18(stream);
}

// `segment` inserted right before the frame header.
Bytes WithSegmentBeforeTheFrame(const Bytes& file, const Bytes& segment) {
  Bytes stream = Stream(file);
  const size_t sof = FindSegment(stream, 0xC0);
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(sof), segment.begin(), segment.end());
  return C18(stream);
}

// Between segments a restart-marker code has a length like any unlisted
// code: the DQT inside its 0x47 bytes is skipped, not read.
Bytes WithRestartCodeHidingATable(const Bytes& file) {
  Bytes segment(2 + 0x47, 99);  // the factors: 99
  const uint8_t head[] = {0xFF, 0xD0, 0x00, 0x47, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  std::copy(std::begin(head), std::end(head), segment.begin());
  return WithSegmentBeforeTheFrame(file, segment);
}

// The scan of `other` (its SOS segment and data) after the file's own scan.
Bytes WithSecondScan(const Bytes& file, const Bytes& other) {
  Bytes stream = Stream(file);
  const Bytes second = Stream(other);
  const size_t sos = FindSegment(second, 0xDA);
  stream.insert(stream.end() - 2, second.begin() + static_cast<std::ptrdiff_t>(sos), second.end() - 2);
  return C18(stream);
}

// Cut in the middle of the entropy-coded data.
Bytes Truncated(const Bytes& file) {
  const Bytes stream = Stream(file);
  const size_t sos = FindSegment(stream, 0xDA);
  return C18(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(sos + (stream.size() - sos) / 2)));
}

Bytes WithoutEndMarker(const Bytes& file) {
  EXPECT_EQ(file[file.size() - 2], 0xFF);
  EXPECT_EQ(file[file.size() - 1], 0xD9);
  return Bytes(file.begin(), file.end() - 2);
}

struct PictureCase {
  const char* name;
  std::function<Bytes()> picture;  // the second picture of the catalogue
  std::function<Bytes()> mask;     // its mask
  bool warned_on_mask;             // the warning names the mask file
  std::string problem;             // empty: any problem
  bool whole = false;              // every pixel still decoded: the record is the sound tree's
  bool sound = false;              // odd but within the format: no warning at all
};

std::vector<PictureCase> PictureCases() {
  const auto sound_mask = [] { return Mask(); };
  std::vector<PictureCase> cases;
  cases.push_back({"Truncated", [] { return Truncated(Picture(1)); }, sound_mask, false,
                   "entropy-coded data runs past the end of the file; the picture is kept, white from the first block "
                   "not decoded"});
  cases.push_back({"NoEndMarker", [] { return WithoutEndMarker(Picture(1)); }, sound_mask, false,
                   "stream ends without an end-of-image marker; the picture is kept as decoded", true});
  cases.push_back({"TenBytes",
                   [] {
                     const Bytes file = Picture(1);
                     return Bytes(file.begin(), file.begin() + 10);
                   },
                   sound_mask, false,
                   "stream ends without an end-of-image marker; nothing is kept: the record is empty"});
  cases.push_back({"Empty", [] { return Bytes(); }, sound_mask, false,
                   "stream ends without an end-of-image marker; nothing is kept: the record is empty"});
  cases.push_back({"RandomAfterHeader",
                   [] {
                     std::mt19937 random(4242);
                     Bytes file(20 + 4096);
                     for (uint8_t& byte : file) byte = static_cast<uint8_t>(random());
                     return file;
                   },
                   sound_mask, false, ""});
  cases.push_back({"Progressive",
                   [] {
                     return C18(EncodeGrey(
                         kWidth, kHeight, [](int x, int y) { return static_cast<uint8_t>(x ^ y); },
                         [](jpeg_compress_struct& cinfo) { jpeg_simple_progression(&cinfo); }));
                   },
                   sound_mask, false,
                   "frame type is not baseline sequential; only baseline streams are decoded; nothing is kept: the "
                   "record is empty"});
  cases.push_back({"RestartMarkers",
                   [] {
                     return C18(EncodeGrey(
                         kWidth, kHeight, [](int x, int y) { return static_cast<uint8_t>(x * y); },
                         [](jpeg_compress_struct& cinfo) { cinfo.restart_interval = 2; }));
                   },
                   sound_mask, false,
                   "restart markers in the entropy-coded data are not supported; the picture is kept, white from the "
                   "first block not decoded"});
  cases.push_back({"SixteenBitQuantTable", [] { return WithSixteenBitQuantTable(Picture(1)); }, sound_mask, false,
                   "16-bit quantisation tables are not supported; the picture is kept, all white"});
  cases.push_back({"OversizedHuffmanTable", [] { return WithOversizedHuffmanTable(Picture(1)); }, sound_mask, false,
                   "Huffman table has more codes than its list holds; the picture is kept, all white"});
  cases.push_back(
      {"Frame2000x1000",
       [] {
         return C18(EncodeGrey(2000, 1000, [](int x, int y) { return static_cast<uint8_t>((x / 50 + y / 50) * 9); }));
       },
       sound_mask, false, "frame is larger than the 1,048,576-pixel buffer; nothing is kept: the record is empty"});
  cases.push_back({"MoreThanOneScan", [] { return WithSecondScan(Picture(1), Picture(2)); }, sound_mask, false,
                   "the stream has more than one scan; only the first is decoded; the picture is kept as decoded",
                   true});
  // Within the format, so without a warning.
  // (A mask of another width than its picture would still be warned about.)
  cases.push_back({"ZeroWidthFrame", [] { return WithZeroWidth(Picture(1)); }, [] { return WithZeroWidth(Mask()); },
                   false, "", false, true});
  cases.push_back(
      {"OtherFrameTypeSkipped",
       [] {
         return WithSegmentBeforeTheFrame(Picture(1), {0xFF, 0xC2, 0x00, 0x0B, 8, 0, 9, 0, 9, 1, 1, 0x22, 0});
       },
       sound_mask, false, "", true, true});
  cases.push_back({"RestartCodeBetweenSegments", [] { return WithRestartCodeHidingATable(Picture(1)); }, sound_mask,
                   false, "", true, true});
  cases.push_back({"MaskOfAnotherSize", [] { return Picture(1); }, [] { return Mask(32, 24); }, true,
                   "mask is 32 x 24, its picture 64 x 48; pixels are paired by index and those beyond the mask stay "
                   "visible"});
  return cases;
}

// Three masked pictures, the second one as `picture` and `mask` give it.
std::string PictureTree(const std::string& name, const Bytes& picture, const Bytes& mask) {
  const std::string root = NewTree(name);
  for (size_t i = 0; i < 3; ++i) {
    WriteBytes(HostPath(ModelPicturePath(root, i)), i == 1 ? picture : Picture(static_cast<int>(i)));
    WriteBytes(HostPath(ModelPicturePath(root, i, true)), i == 1 ? mask : Mask());
  }
  return root;
}

// A run that completed, with fresh databases in the older ones' places.
void ExpectCompletedRun(const Outcome& outcome) {
  EXPECT_EQ(outcome.process.exit_code, 0) << outcome.process.err;
  EXPECT_TRUE(outcome.process.out.ends_with("complete.\npress any key")) << outcome.process.out;
  EXPECT_EQ(outcome.files, kDatabases);
  EXPECT_EQ(ReadPdb(outcome.snx).problems, std::vector<std::string>{});
  EXPECT_EQ(ReadPdb(outcome.c18).problems, std::vector<std::string>{});
}

const PdbFile& SoundRun() {
  static const PdbFile c18 = [] {
    const Outcome outcome = RunOver(PictureTree("pictures-sound", Picture(1), Mask()), Work() + "/runs/pictures-sound");
    ExpectCompletedRun(outcome);
    EXPECT_EQ(Warnings(outcome.process.err), std::vector<std::string>{});
    return ReadPdb(outcome.c18);
  }();
  return c18;
}

class BadPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(BadPicture, IsWarnedAboutAndTheRunGoesOnDeterministically) {
  const PictureCase& c = GetParam();
  const PdbFile& sound = SoundRun();
  ASSERT_EQ(sound.records.size(), 3u);
  const std::string root = PictureTree(std::string("picture-") + c.name, c.picture(), c.mask());
  const Outcome first = RunOver(root, Work() + "/runs/picture-" + c.name);
  ExpectCompletedRun(first);

  const std::vector<std::string> warnings = Warnings(first.process.err);
  ASSERT_EQ(warnings.size(), c.sound ? 0u : 1u) << first.process.err;
  const std::string head = "tarnpak: warning: " + HostPath(ModelPicturePath(root, 1, c.warned_on_mask)) + ": ";
  if (!c.sound && c.problem.empty()) {
    EXPECT_TRUE(warnings[0].starts_with(head)) << warnings[0];
    EXPECT_GT(warnings[0].size(), head.size()) << "the warning names no problem";
  } else if (!c.sound) {
    EXPECT_EQ(warnings[0], head + c.problem);
  }

  // The damaged picture keeps its place; the pictures around it are
  // converted as in the sound tree.
  const PdbFile c18 = ReadPdb(first.c18);
  ASSERT_EQ(c18.records.size(), 3u);
  for (size_t k : {size_t{0}, size_t{2}}) {
    EXPECT_TRUE(std::equal(c18.records[k].bytes.begin(), c18.records[k].bytes.end(), sound.records[k].bytes.begin(),
                           sound.records[k].bytes.end()))
        << "record " << k << " differs from the sound tree's";
  }
  EXPECT_EQ(std::equal(c18.records[1].bytes.begin(), c18.records[1].bytes.end(), sound.records[1].bytes.begin(),
                       sound.records[1].bytes.end()),
            c.whole)
      << (c.whole ? "the picture was whole but its record differs from the sound one"
                  : "the damaged picture's record is the sound one's");

  const Outcome second = RunOver(root, Work() + "/runs/picture-" + c.name + "-again");
  EXPECT_EQ(second.process.exit_code, 0);
  EXPECT_TRUE(second.c18 == first.c18) << "c18.pdb differs between two runs";
  EXPECT_EQ(second.process.err, first.process.err);
}

INSTANTIATE_TEST_SUITE_P(Table, BadPicture, ::testing::ValuesIn(PictureCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tarnpak::e2e
