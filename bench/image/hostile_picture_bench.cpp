// The costliest pictures a 256 KiB c18 file can hold, each timed against one
// sound 1024 x 1024 picture: a frame of 1,048,576 pixels whose scan header
// repeats until the file is full (grey and colour scans), tables rebuilt
// over and over, and streams of fill bytes or frame headers alone. No file
// may cost more than a few sound decodes.
//
// Usage: hostile_picture_bench [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/decoded_image.h"
#include "image/luma_decoder.h"
#include "support/jpeg_fixtures.h"

namespace {

using tarnpak::testing::Bytes;
using Clock = std::chrono::steady_clock;

constexpr size_t kStreamLimit = 262144 - 20;  // the bytes of a c18 file that are read, after its header
constexpr int kSide = 1024;

// Everything of `stream` before its first scan header.
Bytes BeforeTheScan(const Bytes& stream) {
  size_t at = 2;
  while (at + 4 <= stream.size() && !(stream[at] == 0xFF && stream[at + 1] == 0xDA)) {
    at += 2 + (size_t{stream[at + 2]} << 8 | stream[at + 3]);
  }
  return Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
}

// `head`, then `unit` as often as it fits the file before the end marker.
Bytes Flood(const Bytes& head, const Bytes& unit, size_t* count) {
  Bytes stream = head;
  *count = 0;
  while (stream.size() + unit.size() + 2 <= kStreamLimit) {
    stream.insert(stream.end(), unit.begin(), unit.end());
    ++*count;
  }
  stream.insert(stream.end(), {0xFF, 0xD9});
  return stream;
}

// A DHT of one AC table with `codes` codes of length 8: two such tables
// with other symbols rebuild the list each time they alternate.
Bytes AcTableSegment(int codes, uint8_t first_symbol) {
  Bytes segment = {0xFF, 0xC4, 0, static_cast<uint8_t>(2 + 17 + codes), 0x10};
  for (int length = 1; length <= 16; ++length) segment.push_back(length == 8 ? static_cast<uint8_t>(codes) : 0);
  for (int i = 0; i < codes; ++i) segment.push_back(static_cast<uint8_t>(first_symbol + i));
  return segment;
}

struct Case {
  std::string name;
  Bytes stream;
};

// `flat` is a sound picture whose scan is short: it decodes whole, and the
// repeated headers after it fill the file.
std::vector<Case> Cases(const Bytes& sound, const Bytes& flat) {
  const Bytes head = BeforeTheScan(sound);
  std::vector<Case> cases;
  size_t count = 0;
  const Bytes grey_scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
  cases.push_back({"grey scan header, repeated", Flood(head, grey_scan, &count)});
  cases.back().name += " " + std::to_string(count) + " times";
  cases.push_back(
      {"whole flat scan, its header repeated", Flood(Bytes(flat.begin(), flat.end() - 2), grey_scan, &count)});
  cases.back().name += " " + std::to_string(count) + " times";
  const Bytes colour_scan = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
  // Tables under which any bits decode: every scan's data, the headers
  // after it, holds the whole frame, so each scan would cost a full decode.
  Bytes any_bits = BeforeTheScan(tarnpak::testing::StreamBuilder()
                                     .Marker(0xD8)
                                     .Dqt({{0x00, tarnpak::testing::FlatQuant(1)}})
                                     .Sof0(kSide, kSide, 0x11, 1)
                                     .Build());
  tarnpak::testing::HuffmanTableData two_codes;
  two_codes.counts[0] = 2;
  two_codes.symbols = {0x00, 0x01};
  const Bytes dht = tarnpak::testing::StreamBuilder().Dht({{0x00, two_codes}, {0x10, two_codes}}).Build();
  any_bits.insert(any_bits.end(), dht.begin(), dht.end());
  cases.push_back({"any-bits tables, scan header repeated", Flood(any_bits, grey_scan, &count)});
  cases.back().name += " " + std::to_string(count) + " times";
  cases.push_back({"colour scan header, repeated", Flood(head, colour_scan, &count)});
  cases.back().name += " " + std::to_string(count) + " times";
  Bytes tables = AcTableSegment(1, 0x01);
  const Bytes other = AcTableSegment(1, 0x02);
  tables.insert(tables.end(), other.begin(), other.end());
  cases.push_back({"two AC tables, alternating", Flood({0xFF, 0xD8}, tables, &count)});
  cases.back().name += " " + std::to_string(2 * count) + " times";
  Bytes large = AcTableSegment(160, 0x01);
  const Bytes large_other = AcTableSegment(160, 0x02);
  large.insert(large.end(), large_other.begin(), large_other.end());
  cases.push_back({"two 160-code tables, alternating", Flood({0xFF, 0xD8}, large, &count)});
  cases.back().name += " " + std::to_string(2 * count) + " times";
  const Bytes frame = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x04, 0x00, 0x04, 0x00, 0x01, 0x01, 0x22, 0x00};
  cases.push_back({"frame header, repeated", Flood({0xFF, 0xD8}, frame, &count)});
  cases.push_back({"fill bytes", Flood({0xFF, 0xD8}, {0xFF}, &count)});
  return cases;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median time of one decode of `stream`, each round on a decoder that
// has already seen the sound picture's tables, as in a run.
double DecodeSeconds(const Bytes& stream, const Bytes& sound, int rounds, uint8_t* pixels, const char** problem) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    auto decoder = std::make_unique<tarnpak::LumaDecoder>();
    tarnpak::DecodedImage image;
    image.pixels = pixels;
    image.stream = sound.data();
    image.stream_end = sound.data() + sound.size();
    tarnpak::DecodeLuma(*decoder, image);
    image.stream = stream.data();
    image.stream_end = stream.data() + stream.size();
    const Clock::time_point start = Clock::now();
    *problem = tarnpak::DecodeLuma(*decoder, image);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  // Detailed, at the quality that still fits the 256 KiB a c18 file is read to.
  const Bytes scene = tarnpak::testing::MakeScene(kSide, kSide, 3, 11, true);
  const Bytes sound = tarnpak::testing::EncodeWithLibjpeg(scene, kSide, kSide, 3, 70, 2, 2);
  if (sound.size() > kStreamLimit) return std::fprintf(stderr, "the sound picture outgrows a c18 file\n"), 1;
  const Bytes flat_scene = tarnpak::testing::MakeScene(kSide, kSide, 1, 12, false);
  const Bytes flat = tarnpak::testing::EncodeWithLibjpeg(flat_scene, kSide, kSide, 1, 50);
  auto pixels = std::make_unique<uint8_t[]>(tarnpak::kPixelBufferSize);
  const char* problem = nullptr;
  const double sound_seconds = DecodeSeconds(sound, sound, rounds, pixels.get(), &problem);
  if (problem != nullptr) return std::fprintf(stderr, "the sound picture gave: %s\n", problem), 1;
  std::printf("sound 1024 x 1024 colour 2x2, %zu bytes: %.3f ms\n", sound.size(), sound_seconds * 1e3);
  double worst = 0;
  for (const Case& c : Cases(sound, flat)) {
    const double seconds = DecodeSeconds(c.stream, sound, rounds, pixels.get(), &problem);
    worst = std::max(worst, seconds / sound_seconds);
    std::printf("  %-50s %6zu bytes: %8.3f ms, %5.2f x sound (%s)\n", c.name.c_str(), c.stream.size(), seconds * 1e3,
                seconds / sound_seconds, problem != nullptr ? problem : "no problem");
  }
  std::printf("worst file: %.2f x one sound 1024 x 1024 decode (%d rounds)\n", worst, rounds);
  return 0;
}
