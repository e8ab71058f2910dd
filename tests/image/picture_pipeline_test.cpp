#include "image/picture_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "catalogue/catalogue.h"
#include "image/convert_images.h"
#include "platform/fatal_error.h"
#include "platform/file_system.h"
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

std::string PicturePath(const std::string& name) { return std::string(kRoot) + "\\c18\\" + name + ".c18"; }
std::string MaskPath(const std::string& name) { return std::string(kRoot) + "\\c18\\" + name + "m.c18"; }

// What a stream carries besides its one 8 x 8 grey block.
enum class Tables {
  kNone,        // decodes with whatever the streams before it left
  kOwn,         // DQT and DHT before the frame
  kAfterScan,   // none before its scan; a DQT after it, for the streams that follow
  kQuant16Bit,  // a 16-bit DQT, which leaves no quantisation table defined
  kBadHuffman,  // a DHT whose DC codes overflow, which leaves that list undefined
};

Bytes GreyC18(int dc, Tables tables, uint8_t quant = 1) {
  static const auto dc_table = testing::StandardDcTable(false);
  static const auto ac_table = testing::StandardAcTable(false);
  EntropyWriter writer;
  writer.Block(dc_table, ac_table, dc, {});
  StreamBuilder builder;
  builder.Marker(0xD8);
  if (tables == Tables::kOwn)
    builder.Dqt({{0x00, testing::FlatQuant(quant)}}).Dht({{0x00, dc_table}, {0x10, ac_table}});
  if (tables == Tables::kQuant16Bit) builder.Segment(0xDB, Bytes(1 + 128, 0x10));
  if (tables == Tables::kBadHuffman) {
    Bytes body(1 + 16 + 3, 0);  // DC table 0: three codes of one bit
    body[1] = 3;
    builder.Segment(0xC4, body);
  }
  builder.Sof0(8, 8, 0x11, 1).Sos(1).Raw(writer.Finish());
  if (tables == Tables::kAfterScan) builder.Dqt({{0x00, testing::FlatQuant(quant)}});
  return testing::MakeC18(builder.Marker(0xD9).Build());
}

// The whole catalogue, with tables that carry from stream to stream in every
// way the decoder knows: masks lend theirs to their pictures, most pictures
// bring none and a few bring others, a table set after a scan serves the
// stream after it, a 16-bit table and a failed one leave the next pictures
// without, a damaged stream and a missing mask give warnings, and a missing
// picture ends the walk.
void AddTableCarryingTree(FakeFileSystem& fs) {
  const auto catalogue = ImageCatalogue();
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const std::string name = catalogue[i].name;
    const int dc = static_cast<int>(i % 24) * 8 - 96;
    Tables tables = i % 7 == 0 ? Tables::kOwn : Tables::kNone;
    if (i == 50 || i == 120) tables = Tables::kAfterScan;
    if (i == 60) tables = Tables::kQuant16Bit;
    if (i == 85) tables = Tables::kBadHuffman;
    const auto quant = static_cast<uint8_t>(1 + i % 3);
    fs.files[PicturePath(name)] = GreyC18(dc, i < MaskImageRange().size() ? Tables::kNone : tables, quant);
    if (i < MaskImageRange().size() && i != 5)
      fs.files[MaskPath(name)] = GreyC18(i % 2 ? 1000 : -1000, Tables::kOwn, quant);
  }
  Bytes& damaged = fs.files[PicturePath(catalogue[200].name)];
  damaged.resize(damaged.size() - 3);
  fs.files.erase(PicturePath(catalogue[300].name));
}

struct Result {
  RecordingConsole console;
  ImageTablesPtr tables;
  std::string failure;

  Bytes Blob() const {
    ImageTables& t = *tables;
    const RecordGroup group = C18RecordGroup(t);
    return Bytes(group.blob, group.blob + group.list->UsedLength());
  }
};

Result RunSerial(FakeFileSystem& fs, size_t blob_size = kImageBlobSize) {
  Result result;
  result.tables = CreateImageTables(blob_size);
  try {
    ConvertImages(kRoot, *result.tables, fs, result.console);
  } catch (const FatalError& error) {
    result.failure = error.what();
  }
  return result;
}

Result RunPipeline(FakeFileSystem& fs, unsigned workers, size_t blob_size = kImageBlobSize,
                   size_t held_record_bytes = kImageBlobSize, const FirstJob& first = {}) {
  Result result;
  result.tables = CreateImageTables(blob_size);
  const PicturePipelinePtr pipeline =
      StartPicturePipeline(kRoot, ImageCatalogue(), fs, workers, held_record_bytes, first);
  try {
    CommitPictures(*pipeline, *result.tables, result.console);
  } catch (const FatalError& error) {
    result.failure = error.what();
  }
  return result;
}

void ExpectSame(const Result& serial, const Result& parallel, unsigned workers) {
  EXPECT_EQ(parallel.console.out, serial.console.out) << workers << " workers";
  EXPECT_EQ(parallel.console.err, serial.console.err) << workers << " workers";
  EXPECT_EQ(parallel.failure, serial.failure) << workers << " workers";
  EXPECT_EQ(PicturesConverted(*parallel.tables), PicturesConverted(*serial.tables)) << workers << " workers";
  EXPECT_TRUE(parallel.Blob() == serial.Blob()) << workers << " workers: the records differ";
}

TEST(PicturePipelineTest, TablesCarriedFromEarlierStreamsGiveTheSerialBytes) {
  FakeFileSystem fs;
  AddTableCarryingTree(fs);
  const Result serial = RunSerial(fs);
  // The tree does what it is meant to: the walk ends at the missing picture,
  // with warnings for the tables that were left undefined.
  ASSERT_EQ(PicturesConverted(*serial.tables), 300u);
  EXPECT_NE(serial.console.out.find("CGHA02m.c18"), std::string::npos) << "no message for the missing mask";
  const auto catalogue = ImageCatalogue();
  for (size_t warned : {60, 61, 85, 86, 200}) {
    EXPECT_NE(serial.console.err.find(ToHostPath(PicturePath(catalogue[warned].name)) + ": "), std::string::npos)
        << warned;
  }
  for (unsigned workers : {1u, 2u, 3u, 8u}) ExpectSame(serial, RunPipeline(fs, workers), workers);
}

TEST(PicturePipelineTest, AFullBlobFailsAtTheSamePictureAsTheSerialWalk) {
  FakeFileSystem fs;
  AddTableCarryingTree(fs);
  const Result serial = RunSerial(fs, 401);
  ASSERT_NE(serial.failure.find("outgrow"), std::string::npos) << serial.failure;
  for (unsigned workers : {1u, 4u}) ExpectSame(serial, RunPipeline(fs, workers, 401), workers);
}

// With nothing committed, the records waiting are bounded: at a bound of one
// byte only the commit's next one is kept, and each worker holds at most one
// more, so the walk reads no further than the pictures in flight. The
// pipeline then stops cleanly with its workers held up.
TEST(PicturePipelineTest, HoldsBackItsWorkWhenTheCommitDoesNotCome) {
  for (unsigned workers : {1u, 6u}) {
    FakeFileSystem fs;
    AddTableCarryingTree(fs);
    {
      const PicturePipelinePtr pipeline = StartPicturePipeline(kRoot, ImageCatalogue(), fs, workers, 1);
      // However slowly the threads start on a loaded machine, the walk gets
      // going; then it has time to read on, were it not held back.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (fs.ReadCount() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Per picture a mask and the picture: the one kept, one held by each
    // worker, and one in each of the two sets of file buffers per worker.
    EXPECT_LE(fs.reads.size(), 2u * (1 + 3 * workers)) << workers << " workers";
    EXPECT_GE(fs.reads.size(), 2u) << workers << " workers";
  }
}

// The bound holds back no tree whose records the commit takes: the same
// bytes as the serial walk at a bound smaller than one picture's record.
TEST(PicturePipelineTest, ATightBoundOnHeldRecordsGivesTheSerialBytes) {
  FakeFileSystem fs;
  AddTableCarryingTree(fs);
  const Result serial = RunSerial(fs);
  for (unsigned workers : {2u, 5u}) ExpectSame(serial, RunPipeline(fs, workers, kImageBlobSize, 1), workers);
}

// A first job runs once on a thread of its own, before that thread converts
// pictures too where it is asked to, and the bytes stay the serial walk's.
TEST(PicturePipelineTest, AFirstJobRunsOnceAndMayThenConvertPictures) {
  FakeFileSystem fs;
  AddTableCarryingTree(fs);
  const Result serial = RunSerial(fs);
  for (const bool then_works : {false, true}) {
    std::atomic<int> runs{0};
    std::atomic<bool> elsewhere{false};
    const std::thread::id caller = std::this_thread::get_id();
    const FirstJob first{[&] {
                           ++runs;
                           elsewhere = std::this_thread::get_id() != caller;
                         },
                         then_works};
    ExpectSame(serial, RunPipeline(fs, 3, kImageBlobSize, kImageBlobSize, first), 3);
    EXPECT_EQ(runs.load(), 1) << then_works;
    EXPECT_TRUE(elsewhere.load()) << then_works;
  }
}

}  // namespace
}  // namespace tarnpak
