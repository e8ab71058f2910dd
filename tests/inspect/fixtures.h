#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_io.h"

namespace tarnpak::inspect::testing {

using tarnpak::testing::Bytes;

// One string bank as the bank layout makes it: each string with its NUL,
// one pad byte when that leaves the length odd.
Bytes MakeBank(const std::vector<std::string>& strings);

// Databases written by the converter's own writer, with the records given.
Bytes MakeSnx(const std::vector<Bytes>& scripts, const std::vector<Bytes>& banks);
Bytes MakeC18(const std::vector<Bytes>& pictures);

// ImageRle records of packed pixels: literal blocks only, or runs of 128.
Bytes LiteralRecord(const Bytes& packed);
Bytes UniformRecord(uint8_t packed_byte, size_t count);

// 9,600 packed bytes (160 x 120 pixels) whose pixel p has nibble p % 16.
Bytes NibbleRampPacked();

// A small sound pair: "snx.pdb" with two scripts over one bank that use
// every operand form, and "c18.pdb" with 44 pictures (the leading masked
// run, the S group and the first plain picture).
Bytes SampleSnx();
Bytes SampleC18();

// The scripts and the bank of SampleSnx, for tests that vary them.
std::vector<Bytes> SampleScripts();
std::vector<std::string> SampleStrings();
std::vector<Bytes> SamplePictures();

void PutBig32(Bytes& bytes, size_t at, uint32_t value);
uint32_t GetBig32(const Bytes& bytes, size_t at);

}  // namespace tarnpak::inspect::testing
