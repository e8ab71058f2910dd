// The yardstick of the whole-run benchmark, as a process of its own:
// libjpeg-turbo's single-core greyscale decode of the same streams the
// converter decodes, read from the same files in the same order (each mask
// of the leading run before its picture, the walk ending at the first
// missing picture).
//
//   tarnpak_turbo_tree_decode DATA_ROOT
//
// Prints the number of streams it decoded.

#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "support/libjpeg_decode.h"

namespace {

constexpr size_t kHeader = 20;       // bytes of a c18 file before its stream
constexpr size_t kMaxFile = 262144;  // the converter reads no more of a file
constexpr size_t kMaxPixels = 1 << 20;

void DecodeStream(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
  tarnpak::testing::DecodeGreyInto(std::span(file).subspan(kHeader), pixels);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.resize(kMaxFile);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tarnpak_turbo_tree_decode DATA_ROOT\n", stderr);
    return 2;
  }
  const std::string base = std::string(argv[1]) + "/c18/";
  std::vector<uint8_t> file;
  file.reserve(kMaxFile);
  std::vector<uint8_t> pixels(kMaxPixels);
  const auto masked = tarnpak::MaskImageRange().size();
  const auto catalogue = tarnpak::ImageCatalogue();
  int decoded = 0;
  for (size_t k = 0; k < catalogue.size(); ++k) {
    const std::string name = catalogue[k].name;
    if (k < masked && ReadFile(base + name + "m.c18", file) && file.size() > kHeader) {
      DecodeStream(file, pixels);
      ++decoded;
    }
    if (!ReadFile(base + name + ".c18", file)) break;
    if (file.size() > kHeader) {
      DecodeStream(file, pixels);
      ++decoded;
    }
  }
  std::printf("%d\n", decoded);
  return 0;
}
