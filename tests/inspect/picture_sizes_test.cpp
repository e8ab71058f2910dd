#include "inspect/picture_sizes.h"

#include <gtest/gtest.h>

#include "inspect/run_tool.h"
#include "support/jpeg_fixtures.h"

namespace tarnpak::inspect {
namespace {

using testing::Bytes;

// A c18 file: the 20-byte header, then a greyscale stream of this size.
Bytes C18File(int width, int height) {
  Bytes file(20, 0);
  const Bytes stream = tarnpak::testing::EncodeWithLibjpeg(tarnpak::testing::MakeScene(width, height, 1, 7, false),
                                                           width, height, 1, 75);
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

TEST(PictureSizesTest, TreeSizesComeFromTheFrameReducedAsTheConverterReducesIt) {
  std::vector<Bytes> pictures = testing::SamplePictures();
  pictures[1] = testing::UniformRecord(0x00, 172 * 120 / 2);
  pictures[3] = testing::UniformRecord(0x00, 25 * 9 / 2);  // 25 x 9: an odd count, the last pixel unpacked
  pictures[4] = testing::UniformRecord(0x00, 0);
  testing::InspectRun run;
  run.fs.files["c18.pdb"] = testing::MakeC18(pictures);
  run.fs.files["tree\\c18\\CGDP01.c18"] = C18File(690, 480);  // cropped to 640 first: 160 x 120
  run.fs.files["tree\\c18\\CGFA01.c18"] = C18File(689, 483);  // not cropped: 172 x 120
  run.fs.files["tree\\c18\\CGFA02.c18"] = C18File(640, 400);  // 160 x 100, which the record is not
  run.fs.files["tree\\c18\\CGFA03.c18"] = C18File(103, 39);
  run.fs.files["tree\\c18\\CGHA01.c18"] = C18File(16, 3);  // no rows left: nothing to show
  ASSERT_EQ(run.Run({"info", "--tree", "tree", "c18.pdb"}), 0) << run.console.err;
  const std::string& out = run.console.out;
  for (const char* line : {
           "  picture CGDP01 (masked), 160 x 120 from the tree\n",
           "  picture CGFA01 (masked), 172 x 120 from the tree\n",
           "  picture CGFA02 (masked), 9600 packed bytes, size unknown: tree/c18/CGFA02.c18 is 640 x 400, which "
           "reduces to 160 x 100 and packs to 8000 bytes, but the record holds 9600\n",
           "  picture CGFA03 (masked), 25 x 9 from the tree\n",
           "  picture CGHA01 (masked), 4 x 0 (no pixels) from the tree\n",
           "  picture CGHA02 (masked), 9600 packed bytes, size unknown: tree/c18/CGHA02.c18 does not exist\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  }

  // The export writes what the tree sizes and nothing else; --size still
  // sizes single pictures and wins over the tree.
  EXPECT_EQ(
      run.Run({"pictures", "--tree", "tree", "--size", "CGFA02=120x160", "c18.pdb", "out", "0", "1", "2", "3", "4"}), 0)
      << run.console.err;
  EXPECT_EQ(run.console.out, "4 pictures written to out, 1 empty\n");
  EXPECT_TRUE(run.fs.files.contains("out\\CGFA01.png"));
  EXPECT_TRUE(run.fs.files.contains("out\\CGFA02.png"));
  EXPECT_FALSE(run.fs.files.contains("out\\CGHA01.png"));
  EXPECT_EQ(run.Run({"pictures", "--tree", "tree", "c18.pdb", "out", "CGFA02"}), 1);
  EXPECT_EQ(run.console.out, "0 pictures written to out, 1 skipped\n");
}

}  // namespace
}  // namespace tarnpak::inspect
