#include "inspect/picture_export.h"

#include <gtest/gtest.h>
#include <png.h>

#include "inspect/contact_sheet.h"
#include "inspect/run_tool.h"

namespace tarnpak::inspect {
namespace {

using testing::Bytes;

// A PNG read back as 8-bit RGBA.
struct Rgba {
  int width = 0;
  int height = 0;
  Bytes pixels;
  const uint8_t* At(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

Rgba ReadPng(const Bytes& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgba rgba;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    ADD_FAILURE() << "not a PNG";
    return rgba;
  }
  image.format = PNG_FORMAT_RGBA;
  rgba.width = static_cast<int>(image.width);
  rgba.height = static_cast<int>(image.height);
  rgba.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.pixels.data(), 0, nullptr)) ADD_FAILURE() << image.message;
  return rgba;
}

TEST(PictureExportTest, WritesEachPictureInItsGreyLevelsWithTransparencyForTheMaskedRun) {
  testing::InspectRun run;
  run.fs.files["c18.pdb"] = testing::SampleC18();
  EXPECT_EQ(run.Run({"pictures", "c18.pdb", "out"}), 0);
  EXPECT_EQ(run.console.out, "44 pictures written to out\n");
  EXPECT_EQ(run.console.err, "");

  // CGDP01 leads the masked run; "A" is the first plain picture. Both hold
  // the ramp in which pixel p has nibble p % 16.
  const Rgba masked = ReadPng(run.fs.files.at("out\\CGDP01.png"));
  const Rgba plain = ReadPng(run.fs.files.at("out\\A.png"));
  ASSERT_EQ(masked.width, 160);
  ASSERT_EQ(masked.height, 120);
  ASSERT_EQ(plain.width, 160);
  for (int x = 0; x < 16; ++x) {
    const uint8_t grey = static_cast<uint8_t>(255 - 17 * x);
    const uint8_t* m = masked.At(x, 1);  // row 1 starts at pixel 160, nibble 0
    const uint8_t* p = plain.At(x, 1);
    EXPECT_EQ(p[0], grey) << x;
    EXPECT_EQ(p[3], 255) << x;
    EXPECT_EQ(m[3], x == 0 ? 0 : 255) << x;
    if (x > 0) {
      EXPECT_EQ(m[0], grey) << x;
    }
  }
  EXPECT_EQ(ReadPng(run.fs.files.at("out\\SG007.png")).At(5, 5)[3], 255);  // the S group has no transparency
}

TEST(PictureExportTest, AsksForTheWidthOfPicturesThatAreNot160By120) {
  // 30 packed bytes: 60 pixels, 6 rows of 10 or 5 rows of 12.
  Bytes packed(30);
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>(i % 16 * 0x11);
  std::vector<Bytes> pictures = testing::SamplePictures();
  pictures[43] = testing::LiteralRecord(packed);
  testing::InspectRun run;
  run.fs.files["c18.pdb"] = testing::MakeC18(pictures);

  // The record stores no size: without one the picture is skipped, and the
  // export did not do its whole job.
  EXPECT_EQ(run.Run({"pictures", "c18.pdb", "out"}), 1);
  EXPECT_EQ(run.console.err,
            "c18.pdb: picture record 43 (A) not written (size unknown): not 160 x 120; size it with --tree, --size or "
            "--width\n");
  EXPECT_EQ(run.console.out, "43 pictures written to out, 1 skipped\n");
  EXPECT_EQ(run.fs.files.count("out\\A.png"), 0u);
  EXPECT_EQ(run.fs.files.count("out\\CGDP01.png"), 1u);

  // A width or a size that does not give the record's pixels is refused.
  EXPECT_EQ(run.Run({"pictures", "--width", "7", "c18.pdb", "out"}), 1);
  EXPECT_NE(run.console.err.find("--width 7 does not divide the record's 60 pixels into whole rows"), std::string::npos)
      << run.console.err;
  EXPECT_EQ(run.Run({"pictures", "--size", "A=10x7", "c18.pdb", "out", "A"}), 1);
  EXPECT_NE(run.console.err.find("--size 10 x 7 packs to 35 bytes, but the record holds 30"), std::string::npos)
      << run.console.err;

  EXPECT_EQ(run.Run({"pictures", "--width=12", "c18.pdb", "out"}), 0);
  EXPECT_EQ(run.console.out, "44 pictures written to out\n");
  const Rgba a = ReadPng(run.fs.files.at("out\\A.png"));
  EXPECT_EQ(a.width, 12);
  EXPECT_EQ(a.height, 5);
  EXPECT_EQ(a.At(1, 1)[0], 255 - 17 * 6);                             // pixel 13 is the low nibble of byte 6, 0x66
  EXPECT_EQ(ReadPng(run.fs.files.at("out\\CGDP01.png")).width, 160);  // the width is only for the others

  // --size for one picture, chosen by index; --width for the rest.
  EXPECT_EQ(run.Run({"pictures", "--size", "43=10x6", "--width", "12", "c18.pdb", "out", "43"}), 0);
  EXPECT_EQ(run.console.out, "1 picture written to out\n");
  EXPECT_EQ(ReadPng(run.fs.files.at("out\\A.png")).width, 10);

  // One picture by its name; one row of 61, as an odd pixel count leaves
  // the last pixel unpacked.
  run.fs.files.clear();
  run.fs.files["c18.pdb"] = testing::MakeC18(pictures);
  EXPECT_EQ(run.Run({"pictures", "--width", "61", "c18.pdb", "out", "a"}), 0);
  EXPECT_EQ(run.console.out, "1 picture written to out\n");
  EXPECT_EQ(ReadPng(run.fs.files.at("out\\A.png")).height, 1);
  EXPECT_EQ(run.fs.files.size(), 2u);
  EXPECT_EQ(run.Run({"pictures", "c18.pdb", "out", "A01"}), 1);
  EXPECT_EQ(run.console.err,
            "tarnpak-inspect: c18.pdb: picture A01 is number 45 of the catalogue, but the file holds 44 pictures\n");
}

TEST(PictureExportTest, DrawsAContactSheetWithNamesAndACheckerboardForTransparency) {
  std::vector<Bytes> pictures = testing::SamplePictures();
  pictures[2] = {0x05, 0x11};  // CGFA02 no longer decodes
  testing::InspectRun run;
  run.fs.files["c18.pdb"] = testing::MakeC18(pictures);
  EXPECT_EQ(run.Run({"sheet", "c18.pdb", "sheet.png"}), 1);
  EXPECT_NE(run.console.err.find(
                "c18.pdb: picture record 2 (CGFA02) marked on the sheet (fault): the record does not decode"),
            std::string::npos)
      << run.console.err;
  EXPECT_EQ(run.console.out, "43 pictures on sheet.png, 1 fault\n");

  const Rgba sheet = ReadPng(run.fs.files.at("sheet.png"));
  // Eight cells of 160 + 4 across, six rows of 120 + 11 + 4 down.
  ASSERT_EQ(sheet.width, 4 + 8 * 164);
  ASSERT_EQ(sheet.height, 4 + 6 * 135);
  // Cell 1 (CGFA01) is wholly transparent: the checkerboard's two tints.
  const uint8_t* light = sheet.At(4 + 164, 4);
  const uint8_t* dark = sheet.At(4 + 164 + kCheckerSquare, 4);
  EXPECT_EQ(Bytes(light, light + 3), Bytes(kCheckerLight, kCheckerLight + 3));
  EXPECT_EQ(Bytes(dark, dark + 3), Bytes(kCheckerDark, kCheckerDark + 3));
  // Cell 2 (CGFA02) is marked in a colour no grey level has.
  const uint8_t* marked = sheet.At(4 + 2 * 164 + 1, 4 + 1);
  EXPECT_NE(marked[0], marked[1]);
  EXPECT_NE(Bytes(marked, marked + 3), Bytes(kCheckerLight, kCheckerLight + 3));
  // Cell 43 ("A", row 5, column 3) shows the ramp's grey at pixel 1.
  const uint8_t* grey = sheet.At(4 + 3 * 164 + 1, 4 + 5 * 135);
  EXPECT_EQ(grey[0], 255 - 17);
  EXPECT_EQ(grey[1], 255 - 17);
  // The label of cell 0 reads "CGDP01": the 'C' glyph's top row has ink in
  // columns 1 to 3 and none in column 0.
  const int label_y = 4 + 120 + 2;
  EXPECT_EQ(sheet.At(4 + 1, label_y)[0], 0xF0);
  EXPECT_NE(sheet.At(4 + 0, label_y)[0], 0xF0);
}

TEST(PictureExportTest, ClipsASheetCellAtItsLimitWhateverTheWidth) {
  std::vector<Bytes> pictures = testing::SamplePictures();
  pictures[43] = testing::UniformRecord(0x11, 32768);  // with --width 1, a column of 65,536 pixels
  testing::InspectRun run;
  run.fs.files["c18.pdb"] = testing::MakeC18(pictures);
  EXPECT_EQ(run.Run({"--width", "1", "sheet", "c18.pdb", "sheet.png"}), 0);
  const Rgba sheet = ReadPng(run.fs.files.at("sheet.png"));
  EXPECT_EQ(sheet.width, 4 + 8 * (160 + 4));
  EXPECT_EQ(sheet.height, 4 + 6 * (kMaxCellSide + 11 + 4));
}

}  // namespace
}  // namespace tarnpak::inspect
