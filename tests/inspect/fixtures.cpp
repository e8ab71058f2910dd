/*
 * Builds the script and picture databases that the tests use, as bytes in memory. MakeSnx and
 * MakeC18 set up a RecordList for each group, Fill lays the records end to end in a blob and notes
 * their offsets, and Write passes both to WriteDatabase with a fake file system and returns the
 * bytes of the file. The Sample functions supply the records, and tests expect offsets, lengths
 * and texts that follow from their exact bytes and order.
 */
#include "inspect/fixtures.h"

#include "pdb/palm_database.h"

namespace tarnpak::inspect::testing {
namespace {

Bytes Write(const char* name, const char* type, std::vector<RecordList>& lists, const std::vector<Bytes>& blobs) {
  std::vector<RecordGroup> groups;
  // The groups point into lists and blobs, so both need equal counts and must be complete by now;
  // a later insert could move a blob's bytes.
  for (size_t i = 0; i < lists.size(); ++i) groups.push_back({&lists[i], blobs[i].data()});
  tarnpak::testing::FakeFileSystem fs;
  WriteDatabase(fs, "out.pdb", name, type, groups);
  return fs.files.at("out.pdb");
}

void Fill(RecordList& list, Bytes& blob, const std::vector<Bytes>& records) {
  for (const Bytes& record : records) {
    list.entries[list.count].localChunkID = static_cast<uint32_t>(blob.size());
    blob.insert(blob.end(), record.begin(), record.end());
    ++list.count;
    // The entry past the last record holds the end of the blob, so a list needs room for count + 1
    // entries. The sample scripts leave 0, 48 and 54.
    list.entries[list.count].localChunkID = static_cast<uint32_t>(blob.size());
  }
}

}  // namespace

Bytes MakeBank(const std::vector<std::string>& strings) {
  Bytes bank;
  for (const std::string& s : strings) {
    bank.insert(bank.end(), s.begin(), s.end());
    bank.push_back(0);
  }
  if (bank.size() % 2 != 0) bank.push_back(0xEE);  // the pad byte's value carries no meaning
  return bank;
}

Bytes MakeSnx(const std::vector<Bytes>& scripts, const std::vector<Bytes>& banks) {
  // The order of the lists is the order in the file: scripts first, then banks, which makes the
  // sample's bank record 2.
  std::vector<RecordList> lists(2);
  InitRecordList(lists[0], 256, kRecordIdBase);
  InitRecordList(lists[1], 32, kBankIdBase);
  std::vector<Bytes> blobs(2);
  Fill(lists[0], blobs[0], scripts);
  Fill(lists[1], blobs[1], banks);
  return Write("PalmTARN snx File", "aSNX", lists, blobs);
}

Bytes MakeC18(const std::vector<Bytes>& pictures) {
  std::vector<RecordList> lists(1);
  InitRecordList(lists[0], 512, kRecordIdBase);
  std::vector<Bytes> blobs(1);
  Fill(lists[0], blobs[0], pictures);
  return Write("PalmTARN c18 File", "aC18", lists, blobs);
}

Bytes LiteralRecord(const Bytes& packed) {
  Bytes record;
  // Each block is a control byte n - 1 and then n bytes, at most 128: 9600 bytes make 75 blocks of
  // 129, or 9676 bytes with the end mark 0xFF.
  for (size_t i = 0; i < packed.size(); i += 128) {
    const size_t n = std::min<size_t>(128, packed.size() - i);
    record.push_back(static_cast<uint8_t>(n - 1));
    record.insert(record.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i + n));
  }
  record.push_back(0xFF);
  if (record.size() % 2 != 0) record.push_back(0);
  return record;
}

Bytes UniformRecord(uint8_t packed_byte, size_t count) {
  Bytes record;
  // 0xFD and one byte stand for 128 copies; the remainder is written as literal blocks of one
  // byte. A count of 4000 gives 31 runs and 32 such blocks.
  for (size_t i = 0; i < count / 128; ++i) record.insert(record.end(), {0xFD, packed_byte});
  for (size_t i = 0; i < count % 128; ++i) record.insert(record.end(), {0x00, packed_byte});
  record.push_back(0xFF);
  if (record.size() % 2 != 0) record.push_back(0);
  return record;
}

Bytes NibbleRampPacked() {
  Bytes packed(9600);
  // Byte i holds pixels 2i and 2i + 1, the first in the high nibble: 0x01, 0x23 up to 0xEF, then
  // the same again from byte 8.
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>((2 * i % 16) << 4 | (2 * i + 1) % 16);
  return packed;
}

std::vector<std::string> SampleStrings() {
  // "A", then the pooled form of 郁未「あ」: phrase 0x11, あ, phrase 0x1C.
  return {"A", "\x11\x82\xA0\x1C"};
}

// StringRefs are offsets in the bank: 0 is "A", 1 its NUL and 2 the second string; 0x80 in the
// first byte marks a bracketed message. A jump holds its target's offset in the script. The first
// script is 48 bytes long, already even, so it has no pad byte.
std::vector<Bytes> SampleScripts() {
  return {
      {
          21, 0x00, 0x00, 0x02,                                      // 0000 msg 0x000002
          21, 0x80, 0x00, 0x00,                                      // 0004 msg bracketed 0x000000
          23, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF,  // 0008 word 5, list of two
          16, 0x00, 0x2F,                                            // 0012 jump forward to 002f
          24, 0x00, 0x80,                                            // 0015 script 128 INIT
          40, 0x00, 0x5A,                                            // 0018 image 90 C_EM
          42, 0x03,                                                  // 001b mask-image 3 CGFA02
          61, 0x07, 0x26,                                            // 001d byte 7, s-image 38 SG001
          3,  0x12, 0x34, 21,   0xAB, 0xCD, 0x01, 0x00,              // 0020 word 4660, expr(21:43981 1)
          47, 'h',  'i',  0x00,                                      // 0028 text "hi"
          24, 0x00, 0x00,                                            // 002c script 0, unknown
          22,                                                        // 002f
      },
      {21, 0x00, 0x00, 0x01, 22, 0x00},  // an empty message (a terminator's StringRef), then the pad byte
  };
}

std::vector<Bytes> SamplePictures() {
  std::vector<Bytes> pictures;
  pictures.push_back(LiteralRecord(NibbleRampPacked()));  // CGDP01, masked
  // These 42 records put A at index 43, where the tests look for it.
  for (int i = 1; i < 43; ++i) pictures.push_back(UniformRecord(0x00, 9600));
  pictures.push_back(LiteralRecord(NibbleRampPacked()));  // A, the first plain picture
  return pictures;
}

Bytes SampleSnx() { return MakeSnx(SampleScripts(), {MakeBank(SampleStrings())}); }
Bytes SampleC18() { return MakeC18(SamplePictures()); }

void PutBig32(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 24);
  bytes[at + 1] = static_cast<uint8_t>(value >> 16);
  bytes[at + 2] = static_cast<uint8_t>(value >> 8);
  bytes[at + 3] = static_cast<uint8_t>(value);
}

uint32_t GetBig32(const Bytes& bytes, size_t at) {
  // Widening before the shift keeps a first byte of 0x80 or more out of the sign bit of an int.
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

}  // namespace tarnpak::inspect::testing
