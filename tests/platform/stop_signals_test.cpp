#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

namespace tarnpak {
namespace {

bool Blocks(int signal_number) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal_number) == 1;
}

// A worker started inside the block keeps every stop signal away from
// itself for good, and the thread that started it gets its own mask back:
// the stop then always runs on the main thread.
TEST(StopSignalsBlockedTest, AThreadStartedInsideNeverTakesAStop) {
  ASSERT_FALSE(Blocks(SIGTERM));
  bool worker_blocks[4] = {};
  std::thread worker;
  {
    const StopSignalsBlocked blocked;
    EXPECT_TRUE(Blocks(SIGTERM));
    worker = std::thread([&] {
      int k = 0;
      for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) worker_blocks[k++] = Blocks(s);
    });
  }
  worker.join();
  for (const bool blocks : worker_blocks) EXPECT_TRUE(blocks);
  EXPECT_FALSE(Blocks(SIGTERM));
  EXPECT_FALSE(Blocks(SIGINT));
}

}  // namespace
}  // namespace tarnpak
