// Decodes one set of realistic c18 streams (640 x 480: colour with 2x2, 2x1
// and 1x1 sampling and greyscale, each detailed and flat) with our decoder
// and with libjpeg-turbo set to greyscale output, alternating in one process,
// and prints the ratio of the medians. Also times the whole picture step
// (decode, reduce, pack, encode) against libjpeg-turbo's decode alone.
//
// Usage: luma_bench [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "image/decoded_image.h"
#include "image/image_reduce.h"
#include "image/image_rle.h"
#include "image/luma_decoder.h"
#include "support/jpeg_fixtures.h"

namespace {

using tarnpak::testing::Bytes;
using Clock = std::chrono::steady_clock;

// The encoder settings of one test stream: components is 3 for colour or 1 for grey, h and v are
// the sampling factors, and detailed is passed on to MakeScene.
struct Sample {
  const char* name;
  int components, h, v;
  bool detailed;
};

// Takes its values by copy, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values: of four, values[2]. The list must not be empty, which holds here
// because at least one round runs.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and max lifts that to 1, so each list of times
  // gets an entry.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
  const Sample samples[] = {
      {"colour 2x2 detailed", 3, 2, 2, true}, {"colour 2x2 flat", 3, 2, 2, false},
      {"colour 2x1 detailed", 3, 2, 1, true}, {"colour 2x1 flat", 3, 2, 1, false},
      {"colour 1x1 detailed", 3, 1, 1, true}, {"colour 1x1 flat", 3, 1, 1, false},
      {"grey detailed", 1, 1, 1, true},       {"grey flat", 1, 1, 1, false},
  };
  std::vector<Bytes> streams;
  size_t total_bytes = 0;
  uint32_t seed = 1;
  for (const Sample& s : samples) {
    // Each sample has its own seed, counted up from 1, so the scenes are the same on each run of
    // the program.
    const Bytes scene = tarnpak::testing::MakeScene(640, 480, s.components, seed++, s.detailed);
    streams.push_back(tarnpak::testing::EncodeWithLibjpeg(scene, 640, 480, s.components, 85, s.h, s.v));
    total_bytes += streams.back().size();
  }

  // One decoder serves all streams and rounds, so its construction stays out of the times and what
  // it keeps from one picture is there for the next.
  tarnpak::LumaDecoder decoder;
  auto pixels = std::make_unique<uint8_t[]>(tarnpak::kPixelBufferSize);
  auto output = std::make_unique<uint8_t[]>(tarnpak::kPixelBufferSize);
  std::vector<uint8_t> reference(tarnpak::kPixelBufferSize);
  tarnpak::DecodedImage picture;
  picture.pixels = pixels.get();
  tarnpak::DecodedImage no_mask;
  no_mask.pixels = output.get();

  std::vector<double> ours, step, turbo;
  std::vector<std::vector<double>> ours_each(streams.size()), turbo_each(streams.size());
  // Takes in a value from each result and is printed at the end, so the compiler cannot drop the
  // decodes as unused work.
  long checksum = 0;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    for (size_t i = 0; i < streams.size(); ++i) {
      // Two clocks are nested: one times this stream, start the whole set, which therefore also
      // includes the small cost of the inner clock reads.
      const Clock::time_point one = Clock::now();
      picture.stream = streams[i].data();
      picture.stream_end = streams[i].data() + streams[i].size();
      if (tarnpak::DecodeLuma(decoder, picture) != nullptr) return std::fprintf(stderr, "decode failed\n"), 1;
      checksum += pixels[1000];
      ours_each[i].push_back(Seconds(one));
    }
    ours.push_back(Seconds(start));

    start = Clock::now();
    for (size_t i = 0; i < streams.size(); ++i) {
      const Clock::time_point one = Clock::now();
      tarnpak::testing::DecodeGreyInto(streams[i], reference);
      checksum += reference[1000];
      turbo_each[i].push_back(Seconds(one));
    }
    turbo.push_back(Seconds(start));

    start = Clock::now();
    for (const Bytes& stream : streams) {
      picture.stream = stream.data();
      picture.stream_end = stream.data() + stream.size();
      // The picture object is reused, so the group is set again for each stream and no earlier
      // value carries over.
      picture.group = tarnpak::kPlainGroup;
      // The result needs no check: the first loop of this round decoded the same streams and would
      // have ended the program on a failure.
      tarnpak::DecodeLuma(decoder, picture);
      tarnpak::PackImage(picture, no_mask);
      checksum += tarnpak::EncodeImageRle(picture, output.get());
    }
    step.push_back(Seconds(start));
  }
  // Medians of whole-set times, not sums of the per-stream medians, so the two can differ
  // slightly.
  const double ours_ms = Median(ours) * 1e3, turbo_ms = Median(turbo) * 1e3, step_ms = Median(step) * 1e3;
  for (size_t i = 0; i < streams.size(); ++i) {
    std::printf("  %-20s %7zu bytes: ours %.3f ms, libjpeg-turbo %.3f ms, ratio %.3f\n", samples[i].name,
                streams[i].size(), Median(ours_each[i]) * 1e3, Median(turbo_each[i]) * 1e3,
                Median(ours_each[i]) / Median(turbo_each[i]));
  }
  std::printf("%zu streams, %zu bytes, %d rounds (checksum %ld)\n", streams.size(), total_bytes, rounds, checksum);
  std::printf("median per set: ours %.3f ms, libjpeg-turbo greyscale %.3f ms, whole picture step %.3f ms\n", ours_ms,
              turbo_ms, step_ms);
  // Below 1 means our decoder is faster: 2 ms against 4 ms prints 0.500.
  std::printf("decode ratio (ours / libjpeg-turbo): %.3f\n", ours_ms / turbo_ms);
  std::printf("picture step ratio (decode+reduce+pack+encode / libjpeg-turbo decode): %.3f\n", step_ms / turbo_ms);
  return 0;
}
