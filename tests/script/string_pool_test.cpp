#include "script/string_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "script/phrase_dictionary.h"
#include "support/fake_io.h"

namespace tarnpak {
namespace {

using testing::Bytes;
using testing::RecordingConsole;

std::string Hex(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) text += FormatText("%02X ", static_cast<unsigned>(static_cast<uint8_t>(c)));
  return text;
}

std::string Replaced(std::string text) {
  const uint32_t length = ReplacePhrases(reinterpret_cast<uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  return text.substr(0, length);
}

TEST(StringPoolTest, PhrasesAreReplacedInDictionaryOrderFirstOccurrenceOnly) {
  struct Case {
    const char* what;
    std::string text;
    std::string pooled;
  };
  const Case cases[] = {
      {"prefix and closing bracket", "\x88\xE8\x96\xA2\x81\x75\x82\xA0\x81\x76", "\x11\x82\xA0\x1C"},
      {"a name no longer part of a prefix", "\x90\xB0\x8D\x81\x81\x75\x90\xB0\x8D\x81\x81\x76", "\x12\x1F\x1C"},
      {"entry 0 first, in the middle, then 10 at the start, then 12",
       "\x88\xE8\x96\xA2\x81\x69\x88\xE8\x96\xA2\x81\x75\x88\xE8\x96\xA2\x81\x76", "\x1B\x11\x1D\x1C"},
      {"one closing bracket of two", "\x81\x76\x81\x76", "\x1C\x81\x76"},
      {"a second prefix stays, its bare name goes", "\x88\xE8\x96\xA2\x81\x75\x88\xE8\x96\xA2\x81\x75",
       "\x11\x1D\x81\x75"},
      {"matches ignore character boundaries", "\x82\x88\xE8\x96\xA2", "\x82\x1D"},
      // Laid out by hand: a hex escape runs on through hex digits, so adjacent literals keep the byte after one apart.
      // clang-format off
      {"a code byte in the message stays", "\x11" "A\x1F", "\x11" "A\x1F"},
      // clang-format on
      {"no phrase", "ABC", "ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Hex(Replaced(c.text)), Hex(c.pooled));
  }
}

// Phrase replacement as defined: entry after entry, search the text as the
// entries before left it and replace the first occurrence.
std::string ReplacedOneByOne(std::string text) {
  for (int k = 0; k < kPhraseCount; ++k) {
    const size_t at = text.find(kPhraseDictionary[static_cast<size_t>(k)]);
    if (at != std::string::npos) {
      text.replace(at, kPhraseDictionary[static_cast<size_t>(k)].size(), 1, static_cast<char>(kFirstPhraseCode + k));
    }
  }
  return text;
}

TEST(StringPoolTest, PhraseReplacementAgreesWithTheOneByOneDefinition) {
  // Texts made of phrases, their fragments and their neighbours, so that
  // occurrences overlap, repeat and straddle one another.
  const std::string pieces[] = {
      "\x88\xE8\x96\xA2", "\x81\x75", "\x81\x76", "\x81\x69", "\x90\xB0\x8D\x81", "\x97\x52\x88\xCB",    "\x90\xBA",
      "\x92\x6A\x82\x60", "\x88",     "\x81",     "A",        "\x97\x52",         "\x8D\x82\x92\xCE\x81"};
  std::mt19937 random(11);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const int n = static_cast<int>(random() % 9);
    for (int j = 0; j < n; ++j) text += pieces[random() % std::size(pieces)];
    ASSERT_EQ(Hex(Replaced(text)), Hex(ReplacedOneByOne(text))) << Hex(text);
  }
  const std::string longest = std::string(1017, 'A') + "\x88\xE8\x96\xA2\x81\x75";
  EXPECT_EQ(Replaced(longest), std::string(1017, 'A') + "\x11");
}

TEST(StringPoolTest, InterningFindsEachTextOnceAndEmptyTextsPoolNothing) {
  StringPool pool;
  InitStringPool(pool);
  EXPECT_EQ(InternString(pool, "").slot, 0u);
  EXPECT_EQ(InternString(pool, "AB").slot, 0u);
  EXPECT_EQ(InternString(pool, "CD").slot, 1u);
  EXPECT_EQ(InternString(pool, "AB").slot, 0u);
  EXPECT_EQ(InternString(pool, "").slot, 2u);  // the next free slot, left empty
  // Different before replacement, equal after: one slot.
  EXPECT_EQ(InternString(pool, "\x90\xB0\x8D\x81\x81\x75").slot, 2u);
  EXPECT_EQ(InternString(pool, "\x12").slot, 2u);
  EXPECT_EQ(pool.count, 3u);
  EXPECT_EQ(pool.Text(2), "\x12");
  EXPECT_EQ(pool.Slot(2)[1], 0);
  EXPECT_EQ(FindPooledString(pool, "CD"), 1);
  EXPECT_EQ(FindPooledString(pool, "EF"), -1);
  EXPECT_EQ(pool.count, 3u);
}

TEST(StringPoolTest, TheIndexesGiveTheSlotsOfASearchFromSlotZero) {
  // Many repeats, near-equal texts and phrase variants, against the plain
  // definition: the first slot, from 0, whose string equals the replaced text.
  // Once with room to remember every text as it stood, once with room for
  // hardly any, so that both paths of interning answer.
  for (const uint32_t raw_bytes : {kRawTextBytes, 64u}) {
    SCOPED_TRACE(raw_bytes);
    StringPool pool;
    InitStringPool(pool, raw_bytes);
    std::vector<std::string> slots;
    std::mt19937 random(7);
    const std::string pieces[] = {"A", "B", "\x88\xE8\x96\xA2", "\x81\x75", "\x81\x76", "\x90\xB0\x8D\x81", "x"};
    for (int i = 0; i < 20000; ++i) {
      std::string text;
      const int n = static_cast<int>(random() % 6);
      for (int j = 0; j < n; ++j) text += pieces[random() % std::size(pieces)];
      const std::string pooled = Replaced(text);
      uint32_t expected = 0;
      while (expected < slots.size() && slots[expected] != pooled) ++expected;
      if (expected == slots.size() && !pooled.empty()) slots.push_back(pooled);
      ASSERT_EQ(InternString(pool, text).slot, expected) << Hex(text);
      ASSERT_EQ(FindPooledString(pool, text), static_cast<int32_t>(expected)) << Hex(text);
    }
    EXPECT_EQ(pool.count, slots.size());
    EXPECT_GT(pool.count, 1000u);
    EXPECT_LE(pool.raw_used, raw_bytes);
  }
}

// Fills `pool` with 65,536 distinct three-byte texts, "000" in slot 0.
void FillPool(StringPool& pool) {
  std::string text(3, ' ');
  for (uint32_t i = 0; i < kPoolSlots; ++i) {
    text[0] = static_cast<char>('0' + i % 64), text[1] = static_cast<char>('0' + i / 64 % 64);
    text[2] = static_cast<char>('0' + i / 4096);
    ASSERT_EQ(InternString(pool, text).slot, i);
  }
}

TEST(StringPoolTest, BatchesGiveTheSlotsOfOneCallAfterAnother) {
  // Repeats inside a batch and across batches, texts equal only after
  // replacement, empty texts, and a refusal in the middle of a batch: the
  // batch stops there with the pool as the single calls before it left it.
  std::mt19937 random(5);
  const std::string pieces[] = {"A", "B", "\x88\xE8\x96\xA2", "\x81\x75", "\x81\x76", "\x90\xB0\x8D\x81", "x"};
  std::vector<std::string> texts;
  for (int i = 0; i < 6000; ++i) {
    std::string text;
    const int n = static_cast<int>(random() % 6);
    for (int j = 0; j < n; ++j) text += pieces[random() % std::size(pieces)];
    texts.push_back(text);
  }
  texts[3001] = std::string(300, 'A');  // 300 bytes after replacement
  for (const uint32_t raw_bytes : {kRawTextBytes, 64u}) {
    SCOPED_TRACE(raw_bytes);
    StringPool single, batched;
    InitStringPool(single, raw_bytes);
    InitStringPool(batched, raw_bytes);
    size_t next = 0;
    while (next < texts.size()) {
      const size_t size = std::min<size_t>(1 + random() % kInternBatch, texts.size() - next);
      const std::vector<std::string_view> batch(texts.begin() + static_cast<std::ptrdiff_t>(next),
                                                texts.begin() + static_cast<std::ptrdiff_t>(next + size));
      uint32_t slots[kInternBatch];
      const InternBatchResult result = InternStrings(batched, batch, slots);
      for (uint32_t i = 0; i < result.interned; ++i) {
        ASSERT_EQ(slots[i], InternString(single, batch[i]).slot) << Hex(batch[i]);
      }
      ASSERT_EQ(batched.count, single.count);
      if (result.interned < size) {
        EXPECT_EQ(next + result.interned, 3001u);
        EXPECT_EQ(result.failure.status, InternStatus::kTooLong);
        EXPECT_EQ(result.failure.pooled_length, 300u);
        next += result.interned + 1;  // go on past the refused text
        continue;
      }
      next += size;
    }
    EXPECT_GT(batched.count, 1000u);
    EXPECT_EQ(std::memcmp(batched.bytes.get(), single.bytes.get(), batched.cursor.total), 0);
  }

  // A full pool refuses the first new text of a batch and still finds the
  // ones it holds.
  StringPool full;
  InitStringPool(full);
  ASSERT_NO_FATAL_FAILURE(FillPool(full));
  const std::string_view batch[] = {"000", "", "new", "100"};
  uint32_t slots[4];
  const InternBatchResult result = InternStrings(full, batch, slots);
  EXPECT_EQ(result.interned, 2u);
  EXPECT_EQ(result.failure.status, InternStatus::kPoolFull);
  EXPECT_EQ(slots[0], 0u);
  EXPECT_EQ(slots[1], kPoolSlots);
}

TEST(StringPoolTest, TextsBeyondTheLimitsAreRefused) {
  StringPool pool;
  InitStringPool(pool);
  EXPECT_EQ(InternString(pool, std::string(255, 'A')).status, InternStatus::kOk);
  const InternResult too_long = InternString(pool, std::string(256, 'A'));
  EXPECT_EQ(too_long.status, InternStatus::kTooLong);
  EXPECT_EQ(too_long.pooled_length, 256u);
  EXPECT_EQ(InternString(pool, std::string(1024, 'A')).status, InternStatus::kTooLong);
  EXPECT_EQ(pool.count, 1u);

  // 65,536 distinct strings fill the pool; the next distinct one is refused,
  // while the ones already held are still found.
  StringPool full;
  InitStringPool(full);
  ASSERT_NO_FATAL_FAILURE(FillPool(full));
  EXPECT_EQ(InternString(full, "new").status, InternStatus::kPoolFull);
  EXPECT_EQ(InternString(full, "000").slot, 0u);
  EXPECT_EQ(InternString(full, "").slot, kPoolSlots);
}

// Distinct texts of one length: i in base 158 over bytes that start no
// phrase (printable ASCII and the single-byte katakana), then filler.
std::string Numbered(uint32_t i, uint32_t length) {
  std::string text;
  for (uint32_t digit = 0; digit < std::min(length, 3u); ++digit, i /= 158) {
    const uint32_t symbol = i % 158;
    text += static_cast<char>(symbol < 95 ? 0x20 + symbol : 0xA1 + (symbol - 95));
  }
  text.resize(length, 'x');
  return text;
}

struct Layout {
  StringPool pool;
  StringBanks banks;
  RecordingConsole console;

  explicit Layout(const std::vector<std::string>& texts) {
    InitStringPool(pool);
    InitStringBanks(banks);
    for (const std::string& text : texts) EXPECT_EQ(InternString(pool, text).status, InternStatus::kOk);
    LayoutStringBanks(pool, banks, console);
  }
  uint32_t Entry(uint32_t j) const { return banks.table.entries[j].localChunkID; }
};

std::vector<std::string> Strings(uint32_t count, uint32_t length) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < count; ++i) texts.push_back(Numbered(i, length));
  return texts;
}

TEST(StringPoolTest, NoStringGivesOneEmptyBank) {
  const Layout layout({});
  EXPECT_EQ(layout.console.out, "\ntotal:0\ncount:0\nbank:0\n");
  EXPECT_EQ(layout.banks.table.count, 1u);
  EXPECT_EQ(layout.Entry(0), 0u);
  EXPECT_EQ(layout.Entry(1), 0u);
}

TEST(StringPoolTest, StringsLieBackToBackAndTheBlobEndsEven) {
  const Layout layout({"A", "BC"});
  EXPECT_EQ(layout.console.out, "\ntotal:5\ncount:2\nbank:0\n");
  EXPECT_EQ(layout.banks.refs[0], 0x000000u);
  EXPECT_EQ(layout.banks.refs[1], 0x000002u);
  EXPECT_EQ(layout.banks.table.count, 1u);
  EXPECT_EQ(layout.Entry(1), 6u);
  EXPECT_EQ(Bytes(layout.banks.blob, layout.banks.blob + 6), (Bytes{'A', 0, 'B', 'C', 0, 0}));
  EXPECT_EQ(layout.banks.empty_ref, 1u);
}

TEST(StringPoolTest, ABankClosesOnlyPastOffset0x8000) {
  // 255-byte strings: the 128th ends exactly at 0x8000, which leaves the bank
  // open; the 129th starts there and closes it at 33,024.
  const Layout layout(Strings(130, 255));
  EXPECT_EQ(layout.banks.refs[127], 127u * 256);
  EXPECT_EQ(layout.banks.refs[128], 0x008000u);
  EXPECT_EQ(layout.banks.refs[129], 0x010000u);
  EXPECT_EQ(layout.Entry(1), 33024u);
  EXPECT_EQ(std::memcmp(layout.banks.blob + 33024, layout.pool.Slot(129), 256), 0);

  // Exactly 129: the last string closes bank 0 and leaves bank 1 empty.
  const Layout closing(Strings(129, 255));
  EXPECT_EQ(closing.console.out, "\ntotal:33024\ncount:129\nbank:1\n");
  EXPECT_EQ(closing.banks.table.count, 2u);
  EXPECT_EQ(closing.Entry(1), 33024u);
  EXPECT_EQ(closing.Entry(2), 33024u);
}

TEST(StringPoolTest, AClosingBankIsPaddedToAnEvenLength) {
  // 2-byte strings: the 10,923rd starts at 0x7FFE and ends at 32,769.
  const Layout layout(Strings(10924, 2));
  EXPECT_EQ(layout.banks.refs[10922], 0x007FFEu);
  EXPECT_EQ(layout.banks.refs[10923], 0x010000u);
  EXPECT_EQ(layout.console.out, "\ntotal:32773\ncount:10924\nbank:1\n");
  EXPECT_EQ(layout.Entry(1), 32770u);
  EXPECT_EQ(layout.Entry(2), 32774u);
  EXPECT_EQ(layout.banks.blob[32769], 0);  // the pad byte
  EXPECT_EQ(std::memcmp(layout.banks.blob + 32770, layout.pool.Slot(10923), 3), 0);
}

TEST(StringPoolTest, TheStringThatWouldNeedA32ndBankIsRefused) {
  // 129 strings of 255 bytes fill a bank. The string that closes bank 30
  // would open bank 31, which the 32-entry BankTable has no room for.
  StringPool pool;
  InitStringPool(pool);
  const uint32_t last_fitting = 30 * 129 + 127;
  for (uint32_t i = 0; i <= last_fitting; ++i)
    ASSERT_EQ(InternString(pool, Numbered(i, 255)).status, InternStatus::kOk);
  EXPECT_EQ(InternString(pool, Numbered(last_fitting + 1, 255)).status, InternStatus::kTooManyBanks);
  // Bank 30 now ends exactly at 0x8000, so any new string would close it.
  EXPECT_EQ(InternString(pool, "short").status, InternStatus::kTooManyBanks);
  EXPECT_EQ(InternString(pool, Numbered(5, 255)).slot, 5u);  // pooled strings are still found

  StringBanks banks;
  InitStringBanks(banks);
  RecordingConsole console;
  LayoutStringBanks(pool, banks, console);
  EXPECT_EQ(banks.table.count, kMaxBanks);
  EXPECT_EQ(console.out, "\ntotal:1023488\ncount:3998\nbank:30\n");
}

}  // namespace
}  // namespace tarnpak
