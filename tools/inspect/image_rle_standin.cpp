/*
 * Expands a run-length record into out, checking each block against both buffers before writing;
 * problem is null only when the 0xFF end byte is reached.
 */
#include "image_rle_standin.h"

#include <cstring>

namespace tarnpak {

RleDecodeResult DecodeImageRle(std::span<const uint8_t> record, std::span<uint8_t> out) {
  size_t p = 0, w = 0;
  while (p < record.size()) {
    const uint8_t ctl = record[p++];
    if (ctl == 0xFF) return {w, p, nullptr};
    if (ctl == 0xFE) return {w, p, "0xFE control byte"};
    // Control 0x02 copies 3 bytes; 0x80 repeats the next byte 3 times, 0xFD 128 times.
    const size_t n = ctl < 0x80 ? ctl + 1u : ctl - 125u;
    const size_t in = ctl < 0x80 ? n : 1;
    if (record.size() - p < in) return {w, p, "block past the record"};
    if (out.size() - w < n) return {w, p, "output beyond out.size()"};
    if (ctl < 0x80) {
      std::memcpy(out.data() + w, record.data() + p, n);
    } else {
      std::memset(out.data() + w, record[p], n);
    }
    p += in;
    w += n;
  }
  return {w, p, "no end byte"};
}

}  // namespace tarnpak
