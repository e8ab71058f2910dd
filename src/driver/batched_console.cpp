/*
 * Gathers Out text in one string and passes it on when a new text finds it full or too old; no
 * timer runs, so silence releases nothing.
 */
#include "driver/batched_console.h"

namespace tarnpak {

BatchedConsole::BatchedConsole(Console& inner) : inner_(inner), streams_meet_(inner.StreamsMeet()) {
  pending_.reserve(kBufferSize);
}

BatchedConsole::~BatchedConsole() { Flush(); }

void BatchedConsole::Out(std::string_view text) {
  const auto now = std::chrono::steady_clock::now();
  // Later texts leave this time alone, so steady writing cannot postpone the flush.
  if (pending_.empty()) oldest_ = now;
  pending_ += text;
  if (pending_.size() >= kBufferSize || now - oldest_ >= kMaxHoldBack) Flush();
}

void BatchedConsole::Err(std::string_view text) {
  if (streams_meet_) Flush();
  inner_.Err(text);
}

void BatchedConsole::WaitForKey() {
  Flush();
  inner_.WaitForKey();
}

void BatchedConsole::Flush() {
  if (!pending_.empty()) {
    inner_.Out(pending_);
    pending_.clear();
  }
  inner_.Flush();
}

}  // namespace tarnpak
