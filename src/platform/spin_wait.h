#pragma once

// Waiting a little without sleeping. A thread that sleeps on a condition
// must be woken by another, and on a virtual machine whose idle processors
// halt that wake-up can take milliseconds: far longer than the step a worker
// waits for. So a worker that runs out of work first watches a counter of
// progress for a short while, and sleeps only when nothing moves.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tarnpak {

// Tells the processor that this is a wait loop (and lets a sibling thread of
// the same core run meanwhile).
inline void CpuRelax() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_ia32_pause();
#endif
}

// Watches `counter` until it differs from `seen` or `budget` has passed.
// Returns whether it moved. Other threads that want the processor get it:
// the loop yields every few rounds.
inline bool SpinUntilChanged(const std::atomic<uint32_t>& counter, uint32_t seen, std::chrono::microseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  for (uint32_t round = 1;; ++round) {
    if (counter.load(std::memory_order_relaxed) != seen) return true;
    if (round % 64 == 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();
    } else {
      CpuRelax();
    }
  }
}

}  // namespace tarnpak
