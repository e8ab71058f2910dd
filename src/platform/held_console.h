#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tarnpak {

// A console that holds what it is given, both streams in order, to be shown
// on another console later, all of it or the first pieces. Each piece is
// kept in one string as its stream byte, its length and its bytes: a short
// piece (a progress mark) fits the string's own storage, so holding a mark
// or two allocates nothing, and the string keeps its capacity from use to
// use.
class HeldConsole final : public Console {
 public:
  void Out(std::string_view text) override { Hold(text, kOut); }
  void Err(std::string_view text) override { Hold(text, kErr); }
  void WaitForKey() override {}

  size_t Pieces() const { return pieces_; }
  // Prints the first `count` pieces held to `console`, each to its stream.
  void Replay(Console& console, size_t count) const {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
      uint32_t length = 0;
      std::memcpy(&length, held_.data() + at + 1, sizeof length);
      const std::string_view text(held_.data() + at + 1 + sizeof length, length);
      if (held_[at] == kErr) {
        console.Err(text);
      } else {
        console.Out(text);
      }
      at += 1 + sizeof length + length;
    }
  }
  void Replay(Console& console) const { Replay(console, pieces_); }
  void Clear() {
    held_.clear();
    pieces_ = 0;
  }

 private:
  static constexpr char kOut = 'o';
  static constexpr char kErr = 'e';
  void Hold(std::string_view text, char stream) {
    const auto length = static_cast<uint32_t>(text.size());
    held_ += stream;
    held_.append(reinterpret_cast<const char*>(&length), sizeof length);
    held_ += text;
    ++pieces_;
  }

  std::string held_;
  size_t pieces_ = 0;
};

}  // namespace tarnpak
