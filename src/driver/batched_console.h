#pragma once

// A console in front of another one that gathers the run's many small texts
// (one progress mark per file, over a thousand a run) into few writes. A mark
// is held back for at most kMaxHoldBack while the run keeps writing, and the
// run flushes before anything that may take long, so the marks still show the
// work as it happens. A diagnostic is written at once: where the two streams
// meet, after what was held, so that they keep their order; elsewhere the
// marks stay held.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tarnpak {

class BatchedConsole final : public Console {
 public:
  static constexpr std::chrono::milliseconds kMaxHoldBack{10};
  static constexpr size_t kBufferSize = 16384;  // bytes held before they are written regardless of time

  explicit BatchedConsole(Console& inner);
  ~BatchedConsole() override;

  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
  void WaitForKey() override;
  void Flush() override;
  bool StreamsMeet() const override { return streams_meet_; }

 private:
  Console& inner_;
  const bool streams_meet_;
  std::string pending_;
  std::chrono::steady_clock::time_point oldest_{};  // when the first held byte was written
};

}  // namespace tarnpak
