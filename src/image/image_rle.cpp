#include "image/image_rle.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/reduced_size.h"

namespace tarnpak {

namespace {

// The first position from `p` at which three equal bytes start, or n. Every
// byte before it is a literal byte: the encoder's byte-by-byte test fails at
// each of them.
size_t NextRunStart(const uint8_t* in, size_t p, size_t n) {
#if defined(__SSE2__)
  for (; p + 18 <= n; p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p + 2));
    const int starts = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)));
    if (starts != 0) return p + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(starts)));
  }
#endif
  for (; p + kRleMinRun <= n; ++p) {
    if (in[p] == in[p + 1] && in[p] == in[p + 2]) return p;
  }
  return n;
}

// The first position from `p` whose byte is not `value`, or n.
size_t RunEnd(const uint8_t* in, size_t p, size_t n, uint8_t value) {
#if defined(__SSE2__)
  const __m128i repeated = _mm_set1_epi8(static_cast<char>(value));
  for (; p + 16 <= n; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p));
    const int others = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, repeated)) ^ 0xFFFF;
    if (others != 0) return p + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(others)));
  }
#endif
  while (p < n && in[p] == value) ++p;
  return p;
}

// `count` literal bytes in blocks of at most 128, each after its control byte.
size_t WriteLiterals(const uint8_t* from, size_t count, uint8_t* out) {
  size_t written = 0;
  while (count > 0) {
    const size_t block = count < kRleMaxLiteral ? count : kRleMaxLiteral;
    out[written++] = static_cast<uint8_t>(block - 1);
    std::memcpy(out + written, from, block);
    written += block;
    from += block;
    count -= block;
  }
  return written;
}

}  // namespace

// Stretch by stretch rather than byte by byte, with the same result: the
// literal bytes up to the next three equal bytes, then the run they start,
// cut into pieces of 128 from its start. A rest of one or two bytes is not
// a run: it opens the next literal stretch.
int32_t EncodeImageRle(std::span<const uint8_t> input, uint8_t* out) {
  const uint8_t* in = input.data();
  const size_t n = input.size();
  size_t written = 0;
  size_t p = 0;
  while (p < n) {
    const size_t run_start = NextRunStart(in, p, n);
    written += WriteLiterals(in + p, run_start - p, out + written);
    if (run_start == n) break;
    const uint8_t value = in[run_start];
    const size_t run_end = RunEnd(in, run_start + kRleMinRun, n, value);
    size_t run = run_end - run_start;
    for (; run >= kRleMaxRun; run -= kRleMaxRun) {
      out[written++] = static_cast<uint8_t>(kRleMaxRun + 125);
      out[written++] = value;
    }
    if (run >= kRleMinRun) {
      out[written++] = static_cast<uint8_t>(run + 125);
      out[written++] = value;
      run = 0;
    }
    p = run_end - run;
  }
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
