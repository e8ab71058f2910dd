#pragma once

// The StringPool that every message string of every script is interned into,
// and the StringBanks it is laid out into between the two script phases.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "pdb/record_list.h"

namespace tarnpak {

class Console;

inline constexpr uint32_t kPoolSlots = 65536;      // PoolSlots; a slot number is a 16-bit index
inline constexpr uint32_t kMaxPooledLength = 255;  // bytes before the terminator, after phrase replacement
inline constexpr uint32_t kPooledTextSize = kMaxPooledLength + 1;
inline constexpr uint32_t kWorkingStringSize = 1024;  // bytes; the passes hand over at most 1,023 before the 0
inline constexpr uint32_t kStringBlobSize = 1048576;  // bytes
inline constexpr uint32_t kBankTableEntries = 32;     // RecordEntries: at most 31 banks and the end entry
inline constexpr uint32_t kMaxBanks = kBankTableEntries - 1;
inline constexpr uint32_t kBankCloseOffset = 0x8000;    // a bank closes once its offset passes this
inline constexpr uint32_t kBracketedRefBit = 0x800000;  // StringRef bit 23: the message stood between 0x02 and 0x05

// The position P of the bank layout: bits 16 and up the bank, bits 0 to 15
// the offset inside it, with T, the StringBlob's length. The collect phase
// runs one of these ahead of the layout so that a string that would need a
// 32nd bank is refused where it is met, in its script, not after the phase.
struct BankCursor {
  uint32_t position = 0;
  uint32_t total = 0;
  uint32_t closed_banks = 0;

  uint32_t Bank() const { return position >> 16; }
  // Moves past one string of `length` bytes and its terminator. Returns true
  // when that closes the current bank; `total` then includes the pad byte
  // that keeps the next bank at an even offset, and `position` is offset 0
  // of the next bank.
  bool Advance(uint32_t length) {
    position += length + 1;
    total += length + 1;
    if ((position & 0xFFFF) <= kBankCloseOffset) return false;
    if (total & 1) ++position, ++total;
    position = (position & 0xFFFF0000u) + 0x10000;
    ++closed_banks;
    return true;
  }
};

// Message texts as they stood in the scripts, each with the slot it was
// interned into. Most messages occur more than once, and the rewrite phase
// meets every one again: a text found here skips phrase replacement, which is
// the costliest step of interning. Texts that no longer fit are simply not
// remembered; interning them takes the full path and gives the same slot.
inline constexpr uint32_t kRawTextBytes = 4194304;  // bytes, touched only as filled
inline constexpr uint32_t kRawBuckets = 65536;      // entries of 12 bytes
inline constexpr uint32_t kMaxRawTexts = kRawBuckets / 4 * 3;

struct RawEntry {
  uint32_t offset = 0;  // into the raw text bytes
  uint32_t tag = 0;     // 32 bits of the text's hash
  uint16_t length = 0;  // 0: a free bucket (an empty text is never remembered)
  uint16_t slot = 0;
};

// The PoolSlots, numbered in order of first interning, with their strings
// held back to back where the bank layout will put them: each string and its
// terminator at the next offset of the StringBlob, a bank that closes padded
// to an even length, exactly as the layout lays them out. So a run touches
// only the bytes its strings take (65,536 slots of 256 bytes would spread
// them over 16 MiB, a page for every 16 strings), and the layout has nothing
// left to copy. Slots 0 to count - 1 are the filled ones, no two equal;
// every slot from `count` on is empty.
struct StringPool {
  std::unique_ptr<uint8_t[]> bytes;    // kStringBlobSize bytes, in StringBlob layout
  std::unique_ptr<uint32_t[]> starts;  // per slot: where its string starts in `bytes`
  std::unique_ptr<uint8_t[]> lengths;  // bytes before the terminator, per slot
  std::unique_ptr<uint32_t[]> index;   // hash index over the filled slots
  uint32_t count = 0;
  BankCursor cursor;                       // where the next new string goes
  std::unique_ptr<uint8_t[]> batch_texts;  // kInternBatch texts of kPooledTextSize: InternStrings' replaced texts
  std::unique_ptr<uint8_t[]> raw_text;
  std::unique_ptr<RawEntry[]> raw_index;
  uint32_t raw_capacity = 0;  // bytes
  uint32_t raw_used = 0;
  uint32_t raw_count = 0;

  // The string of a filled slot, NUL-terminated.
  const uint8_t* Slot(uint32_t slot) const { return bytes.get() + starts[slot]; }
  std::string_view Text(uint32_t slot) const { return {reinterpret_cast<const char*>(Slot(slot)), lengths[slot]}; }
};

void InitStringPool(StringPool& pool, uint32_t raw_text_bytes = kRawTextBytes);
// Empties the pool again without allocating, as InitStringPool left it: for
// a process that converts more than once (the fuzz targets).
void ResetStringPool(StringPool& pool);

enum class InternStatus : uint8_t {
  kOk,
  kTooLong,       // more than 255 bytes after phrase replacement, or more than 1,023 handed in
  kPoolFull,      // a 65,537th distinct string
  kTooManyBanks,  // the string would close the 31st bank, leaving no entry for the bank after it
};

struct InternResult {
  InternStatus status = InternStatus::kOk;
  uint32_t slot = 0;           // the PoolSlot number, when kOk
  uint32_t pooled_length = 0;  // bytes after phrase replacement
};

// Replaces the phrases of the PhraseDictionary in `text[0, length)`, in
// place: for each entry in dictionary order, its first occurrence in the text
// as the entries before it left it. Returns the new length. `text` holds no
// 0 byte and is shorter than kWorkingStringSize (a longer one is returned
// as it is).
uint32_t ReplacePhrases(uint8_t* text, uint32_t length);

// The PoolSlot of `text` (no 0 byte inside) after phrase replacement, filling
// the first empty slot when no slot holds it. An empty text pools nothing and
// yields the number of strings pooled so far. The slot numbers are those of
// a search from slot 0: slots are filled in order and never hold equal
// strings, so the hash index finds the one slot a search would; a text met
// before is answered from the raw texts without phrase replacement.
InternResult InternString(StringPool& pool, std::string_view text);

// Interns texts in order, as one InternString call after another would, and
// sets slots[i] to the slot of texts[i]; faster than those calls, as it lets
// the lookups of the batch wait for memory together. Takes at most
// kInternBatch texts. Stops at the first text that InternString would
// refuse: `interned` is its index, `failure` why; else `interned` is the
// number of texts taken. The texts are not changed.
inline constexpr uint32_t kInternBatch = 64;

struct InternBatchResult {
  uint32_t interned = 0;
  InternResult failure;
};

InternBatchResult InternStrings(StringPool& pool, std::span<const std::string_view> texts, uint32_t* slots);

// As InternString, but never fills a slot: the slot of `text`, or -1 when
// the pool does not hold it. An empty text yields the number pooled so far.
int32_t FindPooledString(const StringPool& pool, std::string_view text);

// The StringRef table, the StringBlob and the BankTable over it.
struct StringBanks {
  std::unique_ptr<uint32_t[]> refs;  // per PoolSlot; set by the layout for filled slots only
  const uint8_t* blob = nullptr;     // the pool's bytes, once laid out
  RecordList table;                  // kBankTableEntries entries, unique IDs 0x34F400 + j
  // What an empty message is written as: the terminator of the string in
  // slot 0, so that a reader of bank 0 finds an empty string there. With no
  // string pooled, offset 0 of the one bank, which is empty: that record has
  // no bytes, and a reader that keeps within the record finds an empty string.
  uint32_t empty_ref = 0;
  uint32_t strings_laid_out = 0;
};

void InitStringBanks(StringBanks& banks);
void ResetStringBanks(StringBanks& banks);

// Lays out every pooled string into the StringBlob in slot order, cuts it
// into banks, sets each slot's StringRef and prints the summary. The pool
// already holds its strings in that layout: `banks.blob` is the pool's bytes
// from here on, and the pool must outlive the banks' use of them.
void LayoutStringBanks(const StringPool& pool, StringBanks& banks, Console& console);

}  // namespace tarnpak
