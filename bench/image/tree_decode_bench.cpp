// Decodes every c18 file of a data tree with our decoder and with
// libjpeg-turbo set to greyscale output, file by file in one process, and
// prints the ratio of the totals, split by the stream's sampling and by
// whether its Huffman tables are the standard ones. This is the decode share
// of a whole run on the same tree, without reading files or the other phases.
//
// Usage: tree_decode_bench DIR [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/decoded_image.h"
#include "image/luma_decoder.h"
#include "support/libjpeg_decode.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// "grey", "0x11", "0x21" or "0x22", then "std" or "own" for the tables: the
// luminance DC counts of the standard table (0 1 5 1 1 1 1 1 1) or others.
std::string Kind(const Bytes& file) {
  static constexpr uint8_t kStandardDc[] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  std::string sampling = "?", tables = "own";
  for (size_t at = tarnpak::kC18HeaderSize; at + 20 < file.size(); ++at) {
    if (file[at] != 0xFF) continue;
    if (file[at + 1] == 0xC0) {
      char text[8];
      std::snprintf(text, sizeof(text), "0x%02x", file[at + 11]);
      sampling = file[at + 9] == 1 ? "grey" : text;
    } else if (file[at + 1] == 0xC4 && file[at + 4] == 0x00 && std::memcmp(&file[at + 5], kStandardDc, 16) == 0) {
      tables = "std";
    } else if (file[at + 1] == 0xDA) {
      break;
    }
  }
  return sampling + " " + tables;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: tree_decode_bench DIR [rounds]\n"), 2;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  std::vector<Bytes> files;
  std::vector<std::string> kinds;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!entry.is_regular_file() || name.size() < 4 || name.substr(name.size() - 4) != ".c18") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > tarnpak::kFileBufferSize) bytes.resize(tarnpak::kFileBufferSize);
    if (bytes.size() <= tarnpak::kC18HeaderSize) continue;
    kinds.push_back(Kind(bytes));
    files.push_back(std::move(bytes));
  }
  tarnpak::LumaDecoder decoder;
  auto pixels = std::make_unique<uint8_t[]>(tarnpak::kPixelBufferSize);
  std::vector<uint8_t> reference(tarnpak::kPixelBufferSize);
  std::vector<double> ours(files.size(), 1e9), turbo(files.size(), 1e9);
  long checksum = 0;
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < files.size(); ++i) {
      tarnpak::DecodedImage image;
      image.stream = files[i].data() + tarnpak::kC18HeaderSize;
      image.stream_end = files[i].data() + files[i].size();
      image.pixels = pixels.get();
      const Clock::time_point start = Clock::now();
      tarnpak::DecodeLuma(decoder, image);
      ours[i] = std::min(ours[i], Seconds(start));
      checksum += pixels[100];
    }
    for (size_t i = 0; i < files.size(); ++i) {
      const Clock::time_point start = Clock::now();
      tarnpak::testing::DecodeGreyInto(std::span(files[i]).subspan(tarnpak::kC18HeaderSize), reference);
      turbo[i] = std::min(turbo[i], Seconds(start));
      checksum += reference[100];
    }
  }
  struct Sum {
    int count = 0;
    double ours = 0, turbo = 0;
  };
  std::map<std::string, Sum> by_kind;
  Sum all;
  for (size_t i = 0; i < files.size(); ++i) {
    for (Sum* sum : {&by_kind[kinds[i]], &all}) {
      ++sum->count;
      sum->ours += ours[i];
      sum->turbo += turbo[i];
    }
  }
  std::printf("fastest of %d rounds per file (checksum %ld)\n", rounds, checksum);
  for (const auto& [kind, sum] : by_kind) {
    std::printf("  %-10s %4d files: ours %8.3f ms, libjpeg-turbo %8.3f ms, ratio %.3f\n", kind.c_str(), sum.count,
                sum.ours * 1e3, sum.turbo * 1e3, sum.ours / sum.turbo);
  }
  std::printf("all        %4d files: ours %8.3f ms, libjpeg-turbo %8.3f ms, ratio %.3f\n", all.count, all.ours * 1e3,
              all.turbo * 1e3, all.ours / all.turbo);
  return 0;
}
