/*
 * Prepares an empty list whose entry 0 serves as the end entry, so capacity must be at least 1.
 */
#include "pdb/record_list.h"

namespace tarnpak {

void InitRecordList(RecordList& list, uint32_t capacity, uint32_t base) {
  list.entries = std::make_unique<RecordEntry[]>(capacity);
  list.capacity = capacity;
  list.count = 0;
  for (uint32_t i = 0; i < capacity; ++i) {
    list.entries[i] = RecordEntry{0, 0, (base + i) & 0xFFFFFF};
  }
}

}  // namespace tarnpak
