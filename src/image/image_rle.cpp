#include "image/image_rle.h"

#include <cstring>

#include "image/reduced_size.h"

namespace tarnpak {

int32_t EncodeImageRle(std::span<const uint8_t> input, uint8_t* out) {
  const uint8_t* in = input.data();
  const size_t n = input.size();
  size_t written = 0;
  size_t literal_count = 0;  // bytes in the open literal block; 0: none open
  size_t literal_control = 0;
  size_t p = 0;
  while (p < n) {
    if (n - p >= kRleMinRun && in[p] == in[p + 1] && in[p] == in[p + 2]) {
      if (literal_count > 0) {
        out[literal_control] = static_cast<uint8_t>(literal_count - 1);
        literal_count = 0;
      }
      const uint8_t value = in[p];
      size_t run = 0;
      while (p < n && in[p] == value) {
        if (run == kRleMaxRun) {
          out[written++] = static_cast<uint8_t>(kRleMaxRun + 125);
          out[written++] = value;
          run = 0;
        }
        ++p;
        ++run;
      }
      if (run >= kRleMinRun) {
        out[written++] = static_cast<uint8_t>(run + 125);
        out[written++] = value;
      } else {
        // The rest of a long run: one or two bytes, encoded as literal bytes.
        p -= run;
      }
      continue;
    }
    if (literal_count == kRleMaxLiteral) {
      out[literal_control] = static_cast<uint8_t>(kRleMaxLiteral - 1);
      literal_count = 0;
    }
    if (literal_count == 0) literal_control = written++;
    out[written++] = in[p++];
    ++literal_count;
  }
  if (literal_count > 0) out[literal_control] = static_cast<uint8_t>(literal_count - 1);
  out[written++] = kRleEnd;
  if (written % 2 != 0) out[written++] = kRleFill;
  return static_cast<int32_t>(written);
}

int32_t EncodeImageRle(const DecodedImage& image, uint8_t* out) {
  const int32_t n = PackedLength(image.width, image.height);
  return EncodeImageRle(std::span<const uint8_t>(image.pixels, static_cast<size_t>(n)), out);
}

RleDecodeResult DecodeImageRle(std::span<const uint8_t> record, std::span<uint8_t> out) {
  size_t at = 0;
  size_t written = 0;
  while (at < record.size()) {
    const uint8_t control = record[at++];
    if (control == kRleEnd) return {written, at, nullptr};
    if (control == 0xFE) return {written, at - 1, "control byte 0xFE"};
    if (control < 0x80) {
      const size_t count = size_t{control} + 1;
      if (record.size() - at < count) return {written, at - 1, "literal block runs past the record"};
      if (out.size() - written < count) return {written, at - 1, "output beyond the buffer"};
      std::memcpy(out.data() + written, record.data() + at, count);
      at += count;
      written += count;
    } else {
      const size_t count = size_t{control} - 125;
      if (at == record.size()) return {written, at - 1, "run block runs past the record"};
      if (out.size() - written < count) return {written, at - 1, "output beyond the buffer"};
      std::memset(out.data() + written, record[at++], count);
      written += count;
    }
  }
  return {written, at, "no end byte"};
}

}  // namespace tarnpak
