/*
 * Runs the picture conversion over an in-memory file system filled with generated one-colour
 * pictures, then compares console marks, warnings, read order and decoded records with values
 * computed here. Phase bundles the fakes with fresh tables; a test fills or damages the files
 * first, calls Run once, then inspects the results. Since each picture is flat, its whole record
 * follows from one luminance and its mask. The last test passes its own short name list and
 * undersized tables to reach the capacity limits.
 */
#include "image/convert_images.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue.h"
#include "image/image_rle.h"
#include "platform/fatal_error.h"
#include "support/fake_io.h"
#include "support/jpeg_fixtures.h"

namespace tarnpak {
namespace {

using testing::Bytes;
using testing::EntropyWriter;
using testing::FakeFileSystem;
using testing::RecordingConsole;
using testing::StreamBuilder;

constexpr char kRoot[] = "D:\\game";
// The literal is split before the C because a hex escape takes every hex digit that follows, and C
// would be read as part of it.
const std::string kNotFound = "\x83t\x83@\x83"
                              "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1[";

std::string PicturePath(const std::string& name) { return std::string(kRoot) + "\\c18\\" + name + ".c18"; }
std::string MaskPath(const std::string& name) { return std::string(kRoot) + "\\c18\\" + name + "m.c18"; }

// An 8 x 8 grey c18 file of one luminance (128 + dc / 8), with or without
// its own tables.
Bytes FlatC18(int dc, bool with_tables = true, int width = 8, int height = 8) {
  // Static, so the tables are built once and shared by the hundreds of files a full catalogue
  // needs.
  static const auto dc_table = testing::StandardDcTable(false);
  static const auto ac_table = testing::StandardAcTable(false);
  EntropyWriter writer;
  // Sizes round up to whole blocks; 16 x 8 gives two.
  const int blocks = ((width + 7) / 8) * ((height + 7) / 8);
  // JPEG codes each DC value as the difference from the previous block, so the first block sets
  // the level and zeros carry it on.
  for (int b = 0; b < blocks; ++b) writer.Block(dc_table, ac_table, b == 0 ? dc : 0, {});
  StreamBuilder builder;
  builder.Marker(0xD8);
  // Without tables the file can be decoded only with those left by a file read earlier.
  if (with_tables) builder.Dqt({{0x00, testing::FlatQuant(1)}}).Dht({{0x00, dc_table}, {0x10, ac_table}});
  return testing::MakeC18(builder.Sof0(width, height, 0x11, 1).Sos(1).Raw(writer.Finish()).Marker(0xD9).Build());
}

uint8_t Luminance(int dc) { return static_cast<uint8_t>(128 + dc / 8); }

struct Phase {
  FakeFileSystem fs;
  RecordingConsole console;
  ImageTablesPtr tables = CreateImageTables();

  void Run() { ConvertImages(kRoot, *tables, fs, console); }
  // Call after Run. A record ends where the next one starts, so the list must also hold the start
  // after the last record. The fixtures decode to at most 4 bytes, well within the 64 given here,
  // and the buffer is then cut to what was written.
  Bytes Record(uint32_t index) {
    const RecordGroup group = C18RecordGroup(*tables);
    const uint32_t start = group.list->Start(index), end = group.list->Start(index + 1);
    Bytes out(64);
    const RleDecodeResult result = DecodeImageRle({group.blob + start, end - start}, out);
    EXPECT_EQ(result.problem, nullptr);
    EXPECT_EQ((end - start) % 2, 0u);
    out.resize(result.written);
    return out;
  }
};

// Distinct luminance per picture, so that records cannot be mixed up.
int DcOf(size_t index) { return static_cast<int>(index % 200) * 8 - 800; }

void AddCatalogue(FakeFileSystem& fs) {
  const auto catalogue = ImageCatalogue();
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const std::string name = catalogue[i].name;
    // Masked pictures rely on the tables their mask just defined.
    fs.files[PicturePath(name)] = FlatC18(DcOf(i), i >= MaskImageRange().size());
    // Masks: black (visible) except for the second picture, white there.
    if (i < MaskImageRange().size()) fs.files[MaskPath(name)] = FlatC18(i == 1 ? 1016 : -1024);
  }
}

TEST(ConvertImagesTest, FullCatalogueGivesEveryMarkAndRecord) {
  Phase phase;
  AddCatalogue(phase.fs);
  phase.Run();
  // The marks add up to 37 + 6 + 372 = 415, one fewer than the 416 pictures.
  EXPECT_EQ(phase.console.out, std::string(37, 'm') + std::string(6, 's') + std::string(372, '.'));
  EXPECT_EQ(phase.console.err, "");
  ASSERT_EQ(PicturesConverted(*phase.tables), 416u);
  const auto catalogue = ImageCatalogue();
  for (uint32_t i = 0; i < 416; ++i) {
    const uint8_t luminance = Luminance(DcOf(i));
    uint8_t pixel;
    if (i < 37) {
      // Masked pictures use levels 1 to 15 and leave 0 for transparent. Entry 0 has luminance 28:
      // 227 / 18 + 1 = 13, packed as 0xDD.
      pixel = i == 1 ? 0x00 : static_cast<uint8_t>((255 - luminance) / 18 + 1);  // MaskGroup
    } else {
      // Entry 37 has DC -504 and luminance 65: 15 - 4 = 11, packed as 0xBB.
      pixel = static_cast<uint8_t>(15 - (luminance >> 4));  // SG001 on, and "A" on
    }
    const uint8_t packed = static_cast<uint8_t>(pixel << 4 | pixel);
    ASSERT_EQ(phase.Record(i), (Bytes{packed, packed})) << catalogue[i].name;
  }
  // The record list chains: each start is the previous end.
  const RecordGroup group = C18RecordGroup(*phase.tables);
  EXPECT_EQ(group.list->Start(0), 0u);
  // Each record takes 4 bytes encoded, although it decodes to 2.
  EXPECT_EQ(group.list->UsedLength(), 416u * 4);
  // Masks are read right before their picture, and only for the leading run.
  EXPECT_EQ(phase.fs.reads[0], MaskPath("CGDP01"));
  EXPECT_EQ(phase.fs.reads[1], PicturePath("CGDP01"));
  // The 37 masked entries take two reads each, so index 74 is the first picture without a mask.
  EXPECT_EQ(phase.fs.reads[37 * 2], PicturePath("SG001"));
  EXPECT_EQ(phase.fs.reads.size(), 416u + 37u);
}

// The mark comes before the mask is read. A missing mask is reported and its picture is still
// tried; the missing picture then ends the walk with no record.
TEST(ConvertImagesTest, FirstPictureAndMaskMissing) {
  Phase phase;
  phase.Run();
  EXPECT_EQ(phase.console.out,
            "m" + kNotFound + MaskPath("CGDP01") + "].\n" + kNotFound + PicturePath("CGDP01") + "].\n");
  EXPECT_EQ(PicturesConverted(*phase.tables), 0u);
  EXPECT_EQ(C18RecordGroup(*phase.tables).list->UsedLength(), 0u);
}

TEST(ConvertImagesTest, MissingMaskLeavesThePictureVisibleAndTheWalkGoesOn) {
  Phase phase;
  AddCatalogue(phase.fs);
  phase.fs.files.erase(MaskPath("CGFA01"));  // the second entry, whose mask is white
  phase.Run();
  EXPECT_EQ(phase.console.out.substr(0, 2 + kNotFound.size()), "mm" + kNotFound);
  EXPECT_EQ(PicturesConverted(*phase.tables), 416u);
  // DcOf(1) is -792, luminance 29, so the level is 226 / 18 + 1 = 13. Multiplying by 17 puts it in
  // both halves of the byte: 0xDD. This picture has no tables of its own and its mask is gone, so
  // the tables of earlier files must still be in force.
  const uint8_t pixel = static_cast<uint8_t>((255 - Luminance(DcOf(1))) / 18 + 1);
  EXPECT_EQ(phase.Record(1), (Bytes{static_cast<uint8_t>(pixel * 17), static_cast<uint8_t>(pixel * 17)}));
}

TEST(ConvertImagesTest, MissingPictureEndsTheWalkAndKeepsEarlierRecords) {
  Phase phase;
  AddCatalogue(phase.fs);
  phase.fs.files.erase(PicturePath("A01"));  // the second plain picture
  phase.Run();
  EXPECT_EQ(phase.console.out,
            std::string(37, 'm') + std::string(6, 's') + "." + kNotFound + PicturePath("A01") + "].\n");
  // 37 masked, 6 marked 's' and one plain picture come before the gap.
  EXPECT_EQ(PicturesConverted(*phase.tables), 44u);
  EXPECT_EQ(phase.fs.reads.back(), PicturePath("A01"));
}

TEST(ConvertImagesTest, DamagedPictureKeepsItsRecordWithAWarning) {
  Phase phase;
  AddCatalogue(phase.fs);
  Bytes& damaged = phase.fs.files[PicturePath("B")];
  damaged.resize(damaged.size() - 2);  // no end marker
  const auto& mask = phase.fs.files[MaskPath("CGFA02")];
  // The shortened copy is complete before the assignment replaces the vector that mask refers to.
  phase.fs.files[MaskPath("CGFA02")] = Bytes(mask.begin(), mask.begin() + 40);  // cut inside its tables
  phase.Run();
  EXPECT_EQ(PicturesConverted(*phase.tables), 416u);
  EXPECT_NE(phase.console.err.find("tarnpak: warning: " + ToHostPath(PicturePath("B")) +
                                   ": stream ends without an end-of-image marker; the picture is kept as decoded\n"),
            std::string::npos);
  EXPECT_NE(phase.console.err.find("tarnpak: warning: " + ToHostPath(MaskPath("CGFA02")) + ": "), std::string::npos);
  // One warning per damaged file. The picture CGFA02 adds none, though it has no tables of its own
  // and its mask was cut inside them.
  EXPECT_EQ(std::count(phase.console.err.begin(), phase.console.err.end(), '\n'), 2);
  EXPECT_EQ(phase.console.out, std::string(37, 'm') + std::string(6, 's') + std::string(372, '.'));
}

TEST(ConvertImagesTest, MaskOfAnotherSizeIsPairedByIndexWithAWarning) {
  Phase phase;
  AddCatalogue(phase.fs);
  phase.fs.files[PicturePath("CGDP01")] = FlatC18(0, true, 16, 8);  // 4 x 2 reduced, 4 packed bytes
  phase.fs.files[MaskPath("CGDP01")] = FlatC18(1016, true, 8, 8);   // 2 x 2 reduced, all transparent
  phase.Run();
  EXPECT_NE(phase.console.err.find(ToHostPath(MaskPath("CGDP01")) + ": mask is 8 x 8, its picture 16 x 8"),
            std::string::npos);
  // Level 127 / 18 + 1 = 8, byte 0x88. The mask's four pixels cover picture pixels 0 to 3, its
  // whole first row, which becomes two zero bytes; the second row has no mask pixels and stays
  // visible.
  const uint8_t visible = (255 - 128) / 18 + 1;
  EXPECT_EQ(phase.Record(0),
            (Bytes{0x00, 0x00, static_cast<uint8_t>(visible * 17), static_cast<uint8_t>(visible * 17)}));
}

// A damaged picture is left 0 x 0 or of a broken size: the warning about it
// is the only one, with no second one blaming its sound mask.
TEST(ConvertImagesTest, DamagedMaskedPictureGetsOneWarningNotAMaskSizeOne) {
  Phase phase;
  AddCatalogue(phase.fs);
  phase.fs.files[PicturePath("CGFA01")] = Bytes(10, 0);  // no stream at all
  phase.Run();
  EXPECT_EQ(phase.console.err,
            "tarnpak: warning: " + ToHostPath(PicturePath("CGFA01")) +
                ": stream ends without an end-of-image marker; nothing is kept: the record is empty\n");
  // The empty record still counts, so later pictures keep their index.
  EXPECT_EQ(PicturesConverted(*phase.tables), 416u);
}

TEST(ConvertImagesTest, RecordsBeyondTheListOrTheBlobAreRefusedNamingTheFile) {
  const CatalogueEntry names[] = {{"P1"}, {"P2"}, {"P3"}, {"P4"}};
  FakeFileSystem fs;
  for (const CatalogueEntry& entry : names) fs.files[PicturePath(entry.name)] = FlatC18(0);
  RecordingConsole console;
  // Four starts hold three records, because the last start only marks the end of the third.
  auto small_list = CreateImageTables(kImageBlobSize, 4);  // three pictures
  try {
    ConvertImages(kRoot, names, *small_list, fs, console);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_NE(std::string(error.what()).find(ToHostPath(PicturePath("P4"))), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("more than 3 pictures"), std::string::npos) << error.what();
  }
  // The third record would need bytes 8 to 11 of a 10-byte blob. It is refused, and the count
  // stays at the two that fit.
  auto small_blob = CreateImageTables(10, 512);  // two records of 4 bytes
  try {
    ConvertImages(kRoot, names, *small_blob, fs, console);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_NE(std::string(error.what()).find(ToHostPath(PicturePath("P3"))), std::string::npos) << error.what();
  }
  EXPECT_EQ(PicturesConverted(*small_blob), 2u);
}

}  // namespace
}  // namespace tarnpak
