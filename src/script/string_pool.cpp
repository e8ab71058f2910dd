#include "script/string_pool.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/compiler.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "script/phrase_dictionary.h"

namespace tarnpak {
namespace {

// The hash index: open addressing over twice as many buckets as slots, so
// that probes stay short at a full pool. A bucket holds 0 when free, else
// the slot number plus 1 in bits 0 to 16 and 15 bits of the string's hash
// above them, so that most mismatches are told without touching the slot.
constexpr uint32_t kIndexBuckets = 2 * kPoolSlots;
constexpr uint32_t kIndexMask = kIndexBuckets - 1;
constexpr uint32_t kSlotBits = 17;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

uint64_t HashBytes(const uint8_t* bytes, uint32_t length) {
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
  for (uint32_t i = 0; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  uint64_t tail = 0;
  if (length >= 8) {
    std::memcpy(&tail, bytes + length - 8, 8);  // the last 8 bytes, overlapping the words above
  } else {
    std::memcpy(&tail, bytes, length);
  }
  hash = (hash ^ tail) * 0x94D049BB133111EBull;
  return hash ^ (hash >> 29);
}

uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 49) << kSlotBits; }

// For every byte value, the dictionary entries whose first byte it is, and
// those whose second byte it is: the entries that may start at a position
// are the two sets of its byte and the next one, ANDed. Lead bytes that begin
// phrases are common in the text (0x81 is the punctuation lead, 0x88 to 0x97
// are kanji leads), pairs that begin one are not. The two tables take 1 KiB.
constexpr std::array<uint16_t, 256> BuildEntriesByByte(size_t position) {
  std::array<uint16_t, 256> entries{};
  for (int k = 0; k < kPhraseCount; ++k) {
    entries[static_cast<uint8_t>(kPhraseDictionary[static_cast<size_t>(k)][position])] |=
        static_cast<uint16_t>(1u << k);
  }
  return entries;
}
constexpr std::array<uint16_t, 256> kFirstByteEntries = BuildEntriesByByte(0);
constexpr std::array<uint16_t, 256> kSecondByteEntries = BuildEntriesByByte(1);

uint16_t EntriesAt(const uint8_t* at) { return kFirstByteEntries[at[0]] & kSecondByteEntries[at[1]]; }

// Whether `phrase`, whose first two bytes are known to match, stands at `at`.
// Phrases are 2 to 6 bytes: a short loop beats a call.
bool RestMatches(const uint8_t* at, uint32_t room, std::string_view phrase) {
  if (room < phrase.size()) return false;
  for (size_t j = 2; j < phrase.size(); ++j) {
    if (at[j] != static_cast<uint8_t>(phrase[j])) return false;
  }
  return true;
}

struct Occurrence {
  uint16_t at;
  uint8_t entry;
};

// Every occurrence of every entry in the text, in position order, and the
// set of entries found. At most two entries (a name with its bracket and the
// bare name) start at one byte. The scan for the
// positions where an entry may start has no branch on the text: a branch
// would guess wrong at every kanji that begins a phrase's first pair.
uint32_t FindOccurrences(const uint8_t* text, uint32_t length, Occurrence* found, uint16_t& present) {
  uint32_t count = 0;
  present = 0;
  if (length < 2) return 0;
  uint16_t starts[kWorkingStringSize];
  uint32_t candidates = 0;
  for (uint32_t i = 0; i + 1 < length; ++i) {
    starts[candidates] = static_cast<uint16_t>(i);
    candidates += EntriesAt(text + i) != 0 ? 1u : 0u;
  }
  for (uint32_t c = 0; c < candidates; ++c) {
    const uint32_t at = starts[c];
    for (uint16_t entries = EntriesAt(text + at); entries != 0; entries &= static_cast<uint16_t>(entries - 1)) {
      const int k = std::countr_zero(entries);
      if (RestMatches(text + at, length - at, kPhraseDictionary[static_cast<size_t>(k)])) {
        found[count++] = {static_cast<uint16_t>(at), static_cast<uint8_t>(k)};
        present |= static_cast<uint16_t>(1u << k);
      }
    }
  }
  return count;
}

struct Replacement {
  uint32_t begin;
  uint32_t end;
  uint8_t code;
};

bool Overlaps(const Replacement* chosen, uint32_t count, uint32_t begin, uint32_t end) {
  for (uint32_t r = 0; r < count; ++r) {
    if (begin < chosen[r].end && chosen[r].begin < end) return true;
  }
  return false;
}

// Phrase replacement into the caller's working buffer; returns its length.
uint32_t PrepareText(std::string_view text, uint8_t* work) {
  const auto length = static_cast<uint32_t>(text.size());
  std::memcpy(work, text.data(), length);
  return ReplacePhrases(work, length);
}

// The bucket that holds `text` (returns true), or the free bucket where it
// belongs (returns false).
bool FindBucket(const StringPool& pool, const uint8_t* text, uint32_t length, uint64_t hash, uint32_t& bucket) {
  const uint32_t tag = Tag(hash);
  for (bucket = static_cast<uint32_t>(hash) & kIndexMask;; bucket = (bucket + 1) & kIndexMask) {
    const uint32_t entry = pool.index[bucket];
    if (entry == 0) return false;
    if ((entry & ~kSlotMask) != tag) continue;
    const uint32_t slot = (entry & kSlotMask) - 1;
    if (pool.lengths[slot] == length && std::memcmp(pool.Slot(slot), text, length) == 0) return true;
  }
}

bool FindRawBucket(const StringPool& pool, std::string_view text, uint64_t hash, uint32_t& bucket) {
  const auto tag = static_cast<uint32_t>(hash >> 32);
  for (bucket = static_cast<uint32_t>(hash) & (kRawBuckets - 1);; bucket = (bucket + 1) & (kRawBuckets - 1)) {
    const RawEntry& entry = pool.raw_index[bucket];
    if (entry.length == 0) return false;
    if (entry.tag == tag && entry.length == text.size() &&
        std::memcmp(pool.raw_text.get() + entry.offset, text.data(), text.size()) == 0) {
      return true;
    }
  }
}

uint64_t HashText(std::string_view text) {
  return HashBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

void RememberRawText(StringPool& pool, std::string_view text, uint64_t hash, uint32_t bucket, uint32_t slot) {
  const auto length = static_cast<uint32_t>(text.size());
  if (pool.raw_count == kMaxRawTexts || pool.raw_capacity - pool.raw_used < length) return;
  std::memcpy(pool.raw_text.get() + pool.raw_used, text.data(), length);
  pool.raw_index[bucket] = {pool.raw_used, static_cast<uint32_t>(hash >> 32), static_cast<uint16_t>(length),
                            static_cast<uint16_t>(slot)};
  pool.raw_used += length;
  ++pool.raw_count;
}

// The slot of a text that is already pooled, by the full path: phrase
// replacement, then the index of the pooled strings. -1 when not pooled.
int32_t FindReplaced(const StringPool& pool, const uint8_t* work, uint32_t length, uint64_t hash, uint32_t& bucket) {
  if (!FindBucket(pool, work, length, hash, bucket)) return -1;
  return static_cast<int32_t>((pool.index[bucket] & kSlotMask) - 1);
}

}  // namespace

void InitStringPool(StringPool& pool, uint32_t raw_text_bytes) {
  pool.raw_text = std::make_unique_for_overwrite<uint8_t[]>(raw_text_bytes);
  pool.raw_index = std::make_unique<RawEntry[]>(kRawBuckets);
  pool.raw_capacity = raw_text_bytes;
  pool.raw_used = 0;
  pool.raw_count = 0;
  // Untouched until filled; see StringPool.
  pool.bytes = std::make_unique_for_overwrite<uint8_t[]>(kStringBlobSize);
  pool.starts = std::make_unique_for_overwrite<uint32_t[]>(kPoolSlots);
  pool.lengths = std::make_unique_for_overwrite<uint8_t[]>(kPoolSlots);
  pool.batch_texts = std::make_unique_for_overwrite<uint8_t[]>(size_t{kInternBatch} * kPooledTextSize);
  pool.index = std::make_unique<uint32_t[]>(kIndexBuckets);
  pool.count = 0;
  pool.cursor = BankCursor{};
}

void ResetStringPool(StringPool& pool) {
  // A few strings are cleared one by one from the index, through the bucket
  // their hash starts at; many at once, the whole index. A bucket is found by
  // its entry alone, never by stopping at a free one: the buckets cleared
  // before may have opened gaps in the runs of the others.
  if (pool.count < kIndexBuckets / 64) {
    for (uint32_t slot = 0; slot < pool.count; ++slot) {
      uint32_t bucket = static_cast<uint32_t>(HashBytes(pool.Slot(slot), pool.lengths[slot])) & kIndexMask;
      while ((pool.index[bucket] & kSlotMask) != slot + 1) bucket = (bucket + 1) & kIndexMask;
      pool.index[bucket] = 0;
    }
  } else {
    std::memset(pool.index.get(), 0, size_t{kIndexBuckets} * sizeof pool.index[0]);
  }
  if (pool.raw_count > 0) std::memset(static_cast<void*>(pool.raw_index.get()), 0, kRawBuckets * sizeof(RawEntry));
  pool.raw_used = 0;
  pool.raw_count = 0;
  pool.count = 0;
  pool.cursor = BankCursor{};
}

// Replacing an entry takes its bytes out and puts a code byte, which no
// entry contains, in their place. So an entry occurs in the text as earlier
// replacements left it exactly where it occurs in the original text without
// overlapping a replaced run, and in the same order: the first such
// occurrence is the one the ordered search meets. That lets one scan of the
// original find everything, and one move per replacement rebuild the text.
uint32_t ReplacePhrases(uint8_t* text, uint32_t length) {
  Occurrence found[2 * kWorkingStringSize];
  if (length >= kWorkingStringSize) return length;  // longer than any text handed in; refused by the caller
  uint16_t present;
  const uint32_t occurrences = FindOccurrences(text, length, found, present);
  if (occurrences == 0) return length;

  Replacement chosen[kPhraseCount];
  uint32_t count = 0;
  for (; present != 0; present &= static_cast<uint16_t>(present - 1)) {
    const int k = std::countr_zero(present);  // dictionary order: lowest entry first
    const auto size = static_cast<uint32_t>(kPhraseDictionary[static_cast<size_t>(k)].size());
    for (uint32_t o = 0; o < occurrences; ++o) {
      if (found[o].entry != k || Overlaps(chosen, count, found[o].at, found[o].at + size)) continue;
      chosen[count++] = {found[o].at, found[o].at + size, static_cast<uint8_t>(kFirstPhraseCode + k)};
      break;
    }
  }
  // Rebuild left to right, in place: the write position never passes the
  // read position.
  for (uint32_t r = 1; r < count; ++r) {  // at most 15: insertion by position
    for (uint32_t q = r; q > 0 && chosen[q - 1].begin > chosen[q].begin; --q) std::swap(chosen[q - 1], chosen[q]);
  }
  uint32_t write = 0, read = 0;
  for (uint32_t r = 0; r < count; ++r) {
    std::memmove(text + write, text + read, chosen[r].begin - read);
    write += chosen[r].begin - read;
    text[write++] = chosen[r].code;
    read = chosen[r].end;
  }
  std::memmove(text + write, text + read, length - read);
  return write + (length - read);
}

namespace {

// The rest of interning, once the text is replaced: the slot that holds the
// replaced text, else the first empty slot filled with it. `raw_bucket` is
// where the text as it stood belongs among the raw texts.
InternResult PoolReplaced(StringPool& pool, const uint8_t* work, uint32_t length, uint64_t hash, std::string_view text,
                          uint64_t raw_hash, uint32_t raw_bucket) {
  InternResult result;
  result.pooled_length = length;
  uint32_t bucket;
  const int32_t pooled = FindReplaced(pool, work, length, hash, bucket);
  if (pooled >= 0) {
    result.slot = static_cast<uint32_t>(pooled);
    RememberRawText(pool, text, raw_hash, raw_bucket, result.slot);
    return result;
  }
  if (pool.count == kPoolSlots) {
    result.status = InternStatus::kPoolFull;
    return result;
  }
  BankCursor cursor = pool.cursor;
  cursor.Advance(length);
  if (cursor.closed_banks >= kMaxBanks) {
    result.status = InternStatus::kTooManyBanks;
    return result;
  }
  const uint32_t slot = pool.count++;
  uint8_t* stored = pool.bytes.get() + pool.cursor.total;
  std::memcpy(stored, work, length);
  stored[length] = 0;
  // The pad byte of a bank this string closes, or of the blob if it is the
  // last: carries no meaning, and 0 keeps the file the same run after run.
  // A string that follows overwrites it.
  if (cursor.total & 1) pool.bytes[cursor.total] = 0;
  if (cursor.total != pool.cursor.total + length + 1) pool.bytes[cursor.total - 1] = 0;
  pool.starts[slot] = pool.cursor.total;
  pool.lengths[slot] = static_cast<uint8_t>(length);
  pool.index[bucket] = Tag(hash) | (slot + 1);
  pool.cursor = cursor;
  RememberRawText(pool, text, raw_hash, raw_bucket, slot);
  result.slot = slot;
  return result;
}

InternResult TooLong(uint32_t length) {
  InternResult result;
  result.status = InternStatus::kTooLong;
  result.pooled_length = length;
  return result;
}

}  // namespace

InternResult InternString(StringPool& pool, std::string_view text) {
  if (text.empty()) return {.slot = pool.count};
  if (text.size() >= kWorkingStringSize) return TooLong(static_cast<uint32_t>(text.size()));
  const uint64_t raw_hash = HashText(text);
  uint32_t raw_bucket;
  if (FindRawBucket(pool, text, raw_hash, raw_bucket)) {
    const uint32_t slot = pool.raw_index[raw_bucket].slot;
    return {.slot = slot, .pooled_length = pool.lengths[slot]};
  }
  uint8_t work[kWorkingStringSize];
  const uint32_t length = PrepareText(text, work);
  if (length > kMaxPooledLength) return TooLong(length);
  return PoolReplaced(pool, work, length, HashBytes(work, length), text, raw_hash, raw_bucket);
}

// Three sweeps over the batch, each of which starts the memory reads of the
// next: hash every text and fetch its bucket of the raw texts; answer the
// texts met before from there, replace the phrases of the others and fetch
// their buckets of the index; then, in order, find or fill their slots. One
// text at a time waits for each of those reads in turn, a cache miss apiece
// once the tables outgrow the cache. Only the last sweep changes the pool,
// in the texts' order, so the slots are those of one call after another: a
// text that an earlier one of the batch has just pooled is found there.
InternBatchResult InternStrings(StringPool& pool, std::span<const std::string_view> texts, uint32_t* slots) {
  enum class Step : uint8_t { kDone, kEmpty, kTooLong, kPool };
  struct Pending {
    uint64_t raw_hash;
    uint64_t hash;
    uint32_t length;  // after phrase replacement
    Step step;
  };
  Pending pending[kInternBatch];
  const auto count = static_cast<uint32_t>(std::min<size_t>(texts.size(), kInternBatch));
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view text = texts[i];
    Pending& item = pending[i];
    if (text.empty() || text.size() >= kWorkingStringSize) {
      item.step = text.empty() ? Step::kEmpty : Step::kTooLong;
      item.length = static_cast<uint32_t>(text.size());
      continue;
    }
    item.raw_hash = HashText(text);
    item.step = Step::kPool;
    TARNPAK_PREFETCH(&pool.raw_index[static_cast<uint32_t>(item.raw_hash) & (kRawBuckets - 1)]);
  }
  uint8_t work[kWorkingStringSize];
  for (uint32_t i = 0; i < count; ++i) {
    Pending& item = pending[i];
    if (item.step != Step::kPool) continue;
    uint32_t raw_bucket;
    if (FindRawBucket(pool, texts[i], item.raw_hash, raw_bucket)) {
      slots[i] = pool.raw_index[raw_bucket].slot;
      item.step = Step::kDone;
      continue;
    }
    item.length = PrepareText(texts[i], work);
    if (item.length > kMaxPooledLength) {
      item.step = Step::kTooLong;
      continue;
    }
    std::memcpy(pool.batch_texts.get() + size_t{i} * kPooledTextSize, work, item.length);
    item.hash = HashBytes(work, item.length);
    TARNPAK_PREFETCH(&pool.index[static_cast<uint32_t>(item.hash) & kIndexMask]);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const Pending& item = pending[i];
    switch (item.step) {
      case Step::kDone: continue;
      case Step::kEmpty: slots[i] = pool.count; continue;
      case Step::kTooLong: return {i, TooLong(item.length)};
      case Step::kPool: break;
    }
    uint32_t raw_bucket;
    if (FindRawBucket(pool, texts[i], item.raw_hash, raw_bucket)) {  // pooled by an earlier text of the batch
      slots[i] = pool.raw_index[raw_bucket].slot;
      continue;
    }
    const InternResult result = PoolReplaced(pool, pool.batch_texts.get() + size_t{i} * kPooledTextSize, item.length,
                                             item.hash, texts[i], item.raw_hash, raw_bucket);
    if (result.status != InternStatus::kOk) return {i, result};
    slots[i] = result.slot;
  }
  return {count, {}};
}

int32_t FindPooledString(const StringPool& pool, std::string_view text) {
  if (text.empty()) return static_cast<int32_t>(pool.count);
  if (text.size() >= kWorkingStringSize) return -1;
  uint32_t bucket;
  if (FindRawBucket(pool, text, HashText(text), bucket)) return pool.raw_index[bucket].slot;
  uint8_t work[kWorkingStringSize];
  const uint32_t length = PrepareText(text, work);
  if (length > kMaxPooledLength) return -1;
  return FindReplaced(pool, work, length, HashBytes(work, length), bucket);
}

void InitStringBanks(StringBanks& banks) {
  banks.refs = std::make_unique_for_overwrite<uint32_t[]>(kPoolSlots);
  banks.blob = nullptr;
  InitRecordList(banks.table, kBankTableEntries, kBankIdBase);
  banks.empty_ref = 0;
  banks.strings_laid_out = 0;
}

void ResetStringBanks(StringBanks& banks) {
  RecordList& table = banks.table;
  for (uint32_t i = 0; i < table.capacity; ++i) table.entries[i].localChunkID = 0;
  table.count = 0;
  banks.blob = nullptr;
  banks.empty_ref = 0;
  banks.strings_laid_out = 0;
}

void LayoutStringBanks(const StringPool& pool, StringBanks& banks, Console& console) {
  RecordList& table = banks.table;
  BankCursor cursor;
  table.count = 1;
  table.entries[0].localChunkID = 0;
  for (uint32_t slot = 0; slot < pool.count; ++slot) {
    banks.refs[slot] = cursor.position;
    if (!cursor.Advance(pool.lengths[slot])) continue;
    if (table.count + 1 >= table.capacity) {
      // InternString refuses the string that would need this bank.
      throw FatalError("string banks: the pooled strings need more than 31 banks");
    }
    table.entries[table.count++].localChunkID = cursor.total;
  }
  table.entries[table.count].localChunkID = (cursor.total + 1) & ~1u;
  banks.blob = pool.bytes.get();
  banks.empty_ref = pool.count > 0 ? banks.refs[0] + pool.lengths[0] : 0;
  banks.strings_laid_out = pool.count;
  console.Printf("\ntotal:%d\ncount:%d\nbank:%d\n", static_cast<int>(cursor.total), static_cast<int>(pool.count),
                 static_cast<int>(cursor.Bank()));
}

}  // namespace tarnpak
