#pragma once

#include <cstdint>
#include <iterator>

namespace tarnpak::samplegen {

// A small deterministic generator (SplitMix64). The standard distributions
// differ between library implementations, so every draw the sample tree
// depends on is made here: the same seed gives the same bytes everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound); bound > 0. The bias of the modulo is below 2^-32
  // for every bound used here.
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
  int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<uint32_t>(high - low + 1))); }
  // True with probability percent / 100.
  bool Percent(double percent) { return static_cast<double>(Next() >> 11) * 0x1.0p-53 * 100.0 < percent; }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  template <typename Container>
  const auto& Pick(const Container& items) {
    return items[Below(static_cast<uint32_t>(std::size(items)))];
  }

  // A child generator for one item, so that the draws of one script or
  // picture do not shift when another one changes.
  Random Fork(uint64_t salt) { return Random(Next() ^ (salt * 0xD1B54A32D192ED03ull)); }

 private:
  uint64_t state_;
};

}  // namespace tarnpak::samplegen
