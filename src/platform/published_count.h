#pragma once

// A count that one thread raises as it gets on and others wait for: how many
// items a reader has made ready. Whoever sees a count also sees everything
// the publisher wrote before it published that count.
//
// Not std::atomic's own wait: where the C++ library has no futex to build it
// on (the Windows build, among others), that wait looks at the value, then
// sleeps on a condition that the notify signals without taking the
// condition's lock; a notify that falls between the look and the sleep is
// lost, and a waiter for the last count sleeps for good. Here the count is
// changed under the lock that the waiter holds from its look to its sleep.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarnpak {

class PublishedCount {
 public:
  uint32_t Load() const { return value_.load(std::memory_order_acquire); }

  void Publish(uint32_t value) {
    {
      std::lock_guard lock(mutex_);
      value_.store(value, std::memory_order_release);
    }
    changed_.notify_all();
  }

  // Waits until `settled(count)` holds, and returns that count. Takes no
  // lock where it holds already.
  template <class Settled>
  uint32_t AwaitUntil(Settled settled) const {
    uint32_t now = Load();
    if (settled(now)) return now;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      now = Load();
      return settled(now);
    });
    return now;
  }

 private:
  std::atomic<uint32_t> value_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};

}  // namespace tarnpak
