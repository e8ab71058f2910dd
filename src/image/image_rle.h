#pragma once

// ImageRle, the run-length code of every picture record: blocks with a control
// byte (0x00-0x7F: ctl + 1 literal bytes; 0x80-0xFD: one byte repeated
// ctl - 125 times), then the end byte 0xFF and a fill byte to an even length.

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/decoded_image.h"

namespace tarnpak {

inline constexpr uint8_t kRleEnd = 0xFF;
inline constexpr uint8_t kRleFill = 0x00;
inline constexpr int kRleMaxLiteral = 128;  // bytes in one literal block
inline constexpr int kRleMaxRun = 128;      // bytes in one run block
inline constexpr int kRleMinRun = 3;        // fewer equal bytes are literal bytes

// The largest record for `input_length` bytes: all literal, plus end and fill.
constexpr size_t MaxRleRecordSize(size_t input_length) { return input_length + (input_length + 127) / 128 + 2; }

// Encodes `input` into `out` (which must hold MaxRleRecordSize bytes and not
// overlap the input); returns the record length, always even.
int32_t EncodeImageRle(std::span<const uint8_t> input, uint8_t* out);

// Encodes the packed picture: the first (width * height) / 2 bytes of pixels.
int32_t EncodeImageRle(const DecodedImage& image, uint8_t* out);

struct RleDecodeResult {
  size_t written;       // bytes written to out
  size_t consumed;      // bytes of the record up to and including the end byte
  const char* problem;  // nullptr for a sound record, else the first fault
};

// Decodes one record up to its end byte into `out`.
RleDecodeResult DecodeImageRle(std::span<const uint8_t> record, std::span<uint8_t> out);

}  // namespace tarnpak
