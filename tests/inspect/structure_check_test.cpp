/*
 * Plants one fault at a time in a small pair of databases and checks that the check command
 * reports it. The With... helpers and Patched each build a fresh pair, either by assembling
 * changed records anew or by overwriting bytes of the finished file. The table kCorruptions joins
 * such a builder to the line it must provoke, and one test runs through the table, comparing the
 * closing count with the lines printed. Two further tests cover a pair without faults and a file
 * that does not exist.
 */
#include "inspect/structure_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "inspect/run_tool.h"

namespace tarnpak::inspect {
namespace {

using testing::Bytes;
using testing::MakeBank;
using testing::MakeC18;
using testing::MakeSnx;
using testing::SamplePictures;
using testing::SampleScripts;
using testing::SampleStrings;

// Offsets inside the first sample script.
constexpr size_t kFirstRef = 1;
// The list instruction starts at 8: its opcode, a 2-byte word and a 3-byte first ref put the
// second ref at 8 + 1 + 2 + 3 = 14.
constexpr size_t kListSecondRef = 14;
// This and the next three constants point at the operand, one byte past the opcode; messages name
// the opcode's offset instead, so a bad jump planted at 0x13 is reported at 0x0012.
constexpr size_t kJump = 0x13;
constexpr size_t kScriptNumber = 0x16;
constexpr size_t kImageNumber = 0x19;
constexpr size_t kMaskNumber = 0x1C;
// The opcode at 0x1D is followed by another byte operand at 0x1E, so the image number comes two
// bytes after the opcode.
constexpr size_t kSGroupNumber = 0x1F;

// The record list starts after the 78-byte header with 8 bytes per record: a big-endian offset
// (4), the attributes (1) and the unique ID (3). The tests add 4, 6 or 7 to reach the attributes
// or a byte of the ID.
size_t EntryAt(uint32_t record) { return 78 + 8 * record; }

// The sample pair with one change to its scripts, its bank or its pictures.
struct Pair {
  Bytes snx;
  Bytes c18;
};

// Assembles the file after the change, so the offsets in the record list fit the new record
// lengths and a change of size plants no offset fault as well. The bank and the pictures stay
// those of the sample.
Pair WithScripts(const std::function<void(std::vector<Bytes>&)>& change) {
  std::vector<Bytes> scripts = SampleScripts();
  change(scripts);
  return {MakeSnx(scripts, {MakeBank(SampleStrings())}), testing::SampleC18()};
}

// Stores the ref in three bytes, high byte first, over an existing operand of script 0: 0x800002
// becomes 80 00 02. The position must be the first byte of a ref, or neighbouring instructions
// change too.
Pair WithRef(size_t at, uint32_t ref) {
  return WithScripts([=](std::vector<Bytes>& s) {
    s[0][at] = static_cast<uint8_t>(ref >> 16);
    s[0][at + 1] = static_cast<uint8_t>(ref >> 8);
    s[0][at + 2] = static_cast<uint8_t>(ref);
  });
}

// Stores a 16-bit operand high byte first: 417 becomes 01 A1. The script keeps its length, so the
// offsets of later instructions stay as they were.
Pair WithWord(size_t at, uint16_t value) {
  return WithScripts([=](std::vector<Bytes>& s) {
    s[0][at] = static_cast<uint8_t>(value >> 8);
    s[0][at + 1] = static_cast<uint8_t>(value);
  });
}

Pair WithByte(size_t at, uint8_t value) {
  return WithScripts([=](std::vector<Bytes>& s) { s[0][at] = value; });
}

// The index must be one of the sample's 44 pictures, 0 to 43, because the record is replaced and
// not added.
Pair WithPicture(size_t index, const Bytes& record) {
  std::vector<Bytes> pictures = SamplePictures();
  pictures[index] = record;
  return {testing::SampleSnx(), MakeC18(pictures)};
}

// Overwrites bytes of a finished file without moving anything, which allows values that the
// builders would not produce. The bytes must fit inside the file, since the copy does not extend
// it.
Pair Patched(bool in_snx, size_t at, std::initializer_list<uint8_t> bytes) {
  Pair pair{testing::SampleSnx(), testing::SampleC18()};
  Bytes& file = in_snx ? pair.snx : pair.c18;
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
  return pair;
}

// Hands the stored offset and the file size to the callback and writes the result back to that one
// entry. The records themselves stay in place, so the entry no longer matches the layout.
Pair WithOffset(bool in_snx, uint32_t record, const std::function<uint32_t(uint32_t offset, size_t size)>& change) {
  Pair pair{testing::SampleSnx(), testing::SampleC18()};
  Bytes& file = in_snx ? pair.snx : pair.c18;
  testing::PutBig32(file, EntryAt(record), change(testing::GetBig32(file, EntryAt(record)), file.size()));
  return pair;
}

// The builder is stored as a function, so a pair is made when its case runs and no case sees the
// changes of another.
struct Corruption {
  const char* what;
  std::function<Pair()> plant;
  const char* fault;  // a line of the verdict that must appear
};

// Expected numbers follow from the sample layout. The scripts file has 3 entries, so its data
// starts at 78 + 3 * 8 + 2 = 104; records of 48, 6 and 8 bytes then start at 104, 152 and 158, and
// the file ends at 166. The pictures file has 44 entries, so its list ends at 78 + 44 * 8 = 430.
const Corruption kCorruptions[] = {
    // The fixed header.
    {"type",
     [] {
       // The type sits at byte 60 and the creator right after it at byte 64, four characters each.
       return Patched(true, 60, {'a', 'S', 'N', 'Y'});
     },
     "snx.pdb: header field type is \"aSNY\", expected \"aSNX\""},
    {"creator", [] { return Patched(false, 64, {'X'}); },
     "c18.pdb: header field creator is \"XarN\", expected \"TarN\""},
    {"date", [] { return Patched(false, 36, {0xB0}); },
     "c18.pdb: header field creationDate is 0xb0000000, expected 0xaf000000"},
    {"chained list",
     [] {
       // The field is big-endian, so the last of its four bytes gives the value 1.
       return Patched(true, 72, {0, 0, 0, 1});
     },
     "snx.pdb: header field nextRecordListID is 0x1, expected 0x0"},
    // Offsets, order, lengths, IDs.
    {"offset past the end", [] { return WithOffset(true, 1, [](uint32_t, size_t size) { return size + 2; }); },
     "snx.pdb: record 1 starts at 168, past the end of the file (166 bytes)"},
    {"offsets out of order", [] { return WithOffset(true, 2, [](uint32_t, size_t) { return 150u; }); },
     "snx.pdb: record 2 starts at 150, before record 1 (at 152)"},
    {"offset inside the record list", [] { return WithOffset(false, 0, [](uint32_t, size_t) { return 100u; }); },
     "c18.pdb: record 0 starts at 100, inside the header and record list (which end at 430)"},
    {"bytes before the first record", [] { return WithOffset(true, 0, [](uint32_t o, size_t) { return o + 2; }); },
     "snx.pdb: record 0 starts at 106, but the data area starts at 104"},
    {"odd record", [] { return WithScripts([](std::vector<Bytes>& s) { s[1].push_back(22); }); },
     "snx.pdb: record 1 has the odd length 7"},
    {"record attributes", [] { return Patched(false, EntryAt(3) + 4, {0x40}); },
     "c18.pdb: record 3 has the attributes 0x40, expected 0"},
    {"script unique ID", [] { return Patched(true, EntryAt(1) + 7, {0x05}); },
     "snx.pdb: record 1 has the unique ID 0x34f305, expected 0x34f301"},
    {"bank unique ID", [] { return Patched(true, EntryAt(2) + 7, {0x01}); },
     "snx.pdb: record 2 has the unique ID 0x34f401, expected 0x34f400"},
    {"picture unique ID", [] { return Patched(false, EntryAt(43) + 6, {0xF4}); },
     "c18.pdb: record 43 has the unique ID 0x34f42b, expected 0x34f32b"},
    {"database without records",
     [] {
       // All bytes are zero, including the record count at 76 and 77, so the length rule for an
       // empty database applies: 78 header bytes and a 2-byte gap make 80. The zeroed header
       // fields do not match either, but the test looks for this line among the others.
       return Pair{testing::SampleSnx(), Bytes(MakeC18({}).size() + 1, 0)};
     },
     "c18.pdb: a database without records is 80 bytes long, this one 81"},
    // Instructions.
    {"jump into an instruction", [] { return WithWord(kJump, 0x0005); },
     "snx.pdb: script record 0 (A_D10) at 0x0012: jump to 0x0005, where no instruction starts"},
    {"jump past the script", [] { return WithWord(kJump, 0x0030); },
     "snx.pdb: script record 0 (A_D10) at 0x0012: jump to 0x0030, where no instruction starts"},
    {"instruction cut short", [] { return WithScripts([](std::vector<Bytes>& s) {
                                     // The op 21 at offset 2 needs 4 bytes and finds 2. The record
                                     // length stays even, so the odd-length rule is not what
                                     // reports it.
                                     s[1] = {22, 22, 21, 0};
                                   }); },
     "snx.pdb: script record 1 (A_D11) at 0x0002: opcode 21 runs past the end of the record"},
    {"script number", [] { return WithWord(kScriptNumber, 163); },
     "snx.pdb: script record 0 (A_D10) at 0x0015: catalogue number 163 is out of range (1 to 162, or 0)"},
    {"image number", [] { return WithWord(kImageNumber, 417); },
     "snx.pdb: script record 0 (A_D10) at 0x0018: catalogue number 417 is out of range (1 to 416, or 0)"},
    {"mask image number", [] { return WithByte(kMaskNumber, 38); },
     "snx.pdb: script record 0 (A_D10) at 0x001b: catalogue number 38 is out of range (1 to 37, or 0)"},
    {"S-group image number", [] { return WithByte(kSGroupNumber, 44); },
     "snx.pdb: script record 0 (A_D10) at 0x001d: catalogue number 44 is out of range (1 to 43, or 0)"},
    {"more scripts than the catalogue",
     [] {
       // One script more than the catalogue holds; each is a minimal record of two op 22 bytes,
       // which keeps the length even.
       return Pair{MakeSnx(std::vector<Bytes>(163, Bytes{22, 22}), {MakeBank({"A"})}), testing::SampleC18()};
     },
     "snx.pdb: 163 script records, more than the 162 scripts of the catalogue"},
    // StringRefs and banks.
    {"ref to a missing bank", [] { return WithRef(kFirstRef, 0x010000); },
     "snx.pdb: script record 0 (A_D10) at 0x0000: StringRef 0x010000 names no string bank"},
    {"ref inside a string", [] { return WithRef(kFirstRef, 0x000003); },
     "snx.pdb: script record 0 (A_D10) at 0x0000: StringRef 0x000003 points inside a string, not at its start"},
    {"ref past its bank", [] { return WithRef(kFirstRef, 0x000008); },
     "snx.pdb: script record 0 (A_D10) at 0x0000: StringRef 0x000008 points past the end of its bank"},
    {"ref at the pad byte", [] { return WithRef(kFirstRef, 0x000007); },
     "snx.pdb: script record 0 (A_D10) at 0x0000: StringRef 0x000007 points at bytes that no NUL ends"},
    {"bracket flag in a list", [] { return WithRef(kListSecondRef, 0x800002); },
     "snx.pdb: script record 0 (A_D10) at 0x0008: StringRef 0x800002 of a message list carries the bracket flag"},
    {"no string bank",
     [] {
       return Pair{MakeSnx(SampleScripts(), {}), testing::SampleC18()};
     },
     "snx.pdb: no string bank follows the scripts"},
    {"unterminated bank",
     [] {
       // Bank 0 keeps the sample strings, so the refs of the scripts still resolve and the fault
       // lies in bank 1 alone: "A" and its NUL take offsets 0 and 1, and the tail starts at 2.
       return Pair{MakeSnx(SampleScripts(), {MakeBank(SampleStrings()), Bytes{'A', 0, 'B', 'C'}}),
                   testing::SampleC18()};
     },
     "snx.pdb: string bank 1: the 2 bytes from offset 2 on end in no NUL"},
    // Pictures.
    {"0xFE control byte",
     [] {
       return WithPicture(1, {0x00, 0x11, 0xFE, 0x11, 0xFF, 0x00});
     },
     "c18.pdb: picture record 1 (CGFA01): does not decode"},
    {"no end byte",
     [] {
       return WithPicture(2, {0x01, 0x11, 0x22, 0x80});
     },
     "c18.pdb: picture record 2 (CGFA02): does not decode"},
    {"block past the record",
     [] {
       // The control byte 0x05 announces more data than the record still holds.
       return WithPicture(3, {0x05, 0x11, 0x22, 0xFF});
     },
     "c18.pdb: picture record 3 (CGFA03): does not decode"},
    {"more than any picture", [] { return WithPicture(4, testing::UniformRecord(0x11, 32769)); },
     "c18.pdb: picture record 4 (CGHA01): does not decode"},
    {"bytes after the fill byte",
     [] {
       // The record is complete before the two extra bytes are added. An even number of them keeps
       // the record length even, so the length rule does not report the case.
       Bytes record = testing::UniformRecord(0x11, 9600);
       record.insert(record.end(), {0x80, 0x11});
       return WithPicture(43, record);
     },
     "c18.pdb: picture record 43 (A): 2 bytes follow the end byte and its fill byte"},
    {"more pictures than the catalogue",
     [] {
       // Each record is just an end byte and its fill byte; the number of records, one above the
       // catalogue's 416, is what matters here.
       return Pair{testing::SampleSnx(), MakeC18(std::vector<Bytes>(417, Bytes{0xFF, 0x00}))};
     },
     "c18.pdb: 417 picture records, more than the 416 pictures of the catalogue"},
    // Files that are no database.
    {"too short",
     [] {
       return Pair{Bytes(40, 0), testing::SampleC18()};
     },
     "snx.pdb: not a readable database: 40 bytes are too short for the 78-byte database header"},
};

// Warnings leave the exit code at 0. The sample holds fewer scripts and pictures than the
// catalogue, so both files draw one.
TEST(StructureCheckTest, FindsNothingInASoundPair) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  run.fs.files["c18.pdb"] = testing::SampleC18();
  EXPECT_EQ(run.Run({"check", "snx.pdb", "c18.pdb"}), 0);
  EXPECT_EQ(run.console.out, "warning: snx.pdb: the conversion is incomplete: 2 of the 162 scripts of the catalogue\n"
                             "warning: c18.pdb: the conversion is incomplete: 44 of the 416 pictures of the catalogue\n"
                             "sound: snx.pdb (3 records), c18.pdb (44 records), 2 warnings\n");
}

TEST(StructureCheckTest, FindsEachPlantedFault) {
  for (const Corruption& c : kCorruptions) {
    testing::InspectRun run;
    Pair pair = c.plant();
    run.fs.files["snx.pdb"] = std::move(pair.snx);
    run.fs.files["c18.pdb"] = std::move(pair.c18);
    EXPECT_EQ(run.Run({"check", "snx.pdb", "c18.pdb"}), 1) << c.what;
    const std::string& out = run.console.out;
    EXPECT_NE(out.find(std::string(c.fault)), std::string::npos) << c.what << ":\n" << out;
    // The verdict closes with the count of the fault lines before it; the
    // warnings of the small pair, an incomplete conversion, are no faults.
    size_t lines = 0, warnings = 0;
    // Steps from the start of one line to the next. After the last newline the position equals
    // out.size() and the loop stops, so the count relies on output that ends in a newline.
    for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
      ++lines;
      warnings += out.compare(at, 9, "warning: ") == 0;
    }
    // Some cases leave just one warning: with 163 scripts the scripts file is no longer
    // incomplete, but the pictures file still is.
    EXPECT_GT(warnings, 0u) << c.what;
    // Takes off the closing line itself: two warnings, one fault line and the closing line make 4
    // lines, and 4 - 2 - 1 gives "1 fault".
    const size_t faults = lines - warnings - 1;
    const std::string last = FormatText("%zu fault%s\n", faults, faults == 1 ? "" : "s");
    EXPECT_TRUE(out.ends_with(last)) << c.what << ":\n" << out;
  }
}

// The file that can be opened is still checked, as its warning shows, and the missing one counts
// as a single fault.
TEST(StructureCheckTest, ReportsAMissingFileAsAFault) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  EXPECT_EQ(run.Run({"check", "snx.pdb", "nothing.pdb"}), 1);
  EXPECT_EQ(run.console.out, "nothing.pdb: cannot open the file\n"
                             "warning: snx.pdb: the conversion is incomplete: 2 of the 162 scripts of the catalogue\n"
                             "1 fault\n");
}

}  // namespace
}  // namespace tarnpak::inspect
