#include "platform/published_count.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <thread>

namespace tarnpak {
namespace {

// A publisher and two waiters that each wait for every count in turn, as the
// script walks wait for the reader. A lost wake-up leaves a waiter asleep for
// good (the test then times out); a count seen before the writes it stands
// for shows as a wrong item. The rounds give the race between a waiter's
// look and its sleep many chances: std::atomic's own wait, built on a
// condition without a futex, left a waiter asleep in each of eight runs of
// the Windows build under wine, where this test takes 5 s.
TEST(PublishedCountTest, EveryWaiterSeesEveryCountWithTheWritesBeforeIt) {
  constexpr uint32_t kItems = 200;
  for (int round = 0; round < 2000; ++round) {
    PublishedCount published;
    std::array<uint32_t, kItems> items{};
    std::array<uint32_t, 2> wrong{};
    auto wait_for_each = [&](uint32_t& wrong_items) {
      for (uint32_t k = 0; k < kItems; ++k) {
        const uint32_t now = published.AwaitUntil([k](uint32_t count) { return count > k; });
        if (now <= k || items[k] != k * 3 + 1) ++wrong_items;
      }
    };
    std::thread first(wait_for_each, std::ref(wrong[0]));
    std::thread second(wait_for_each, std::ref(wrong[1]));
    for (uint32_t k = 0; k < kItems; ++k) {
      items[k] = k * 3 + 1;
      published.Publish(k + 1);
    }
    first.join();
    second.join();
    ASSERT_EQ(wrong[0] + wrong[1], 0u) << "round " << round;
    ASSERT_EQ(published.Load(), kItems);
  }
}

}  // namespace
}  // namespace tarnpak
