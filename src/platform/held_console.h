#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace tarnpak {

// A console that holds what it is given, both streams in order, to be shown
// on another console later, all of it or the first pieces. Its buffers keep
// their capacity from use to use.
class HeldConsole final : public Console {
 public:
  void Out(std::string_view text) override { Hold(text, false); }
  void Err(std::string_view text) override { Hold(text, true); }
  void WaitForKey() override {}

  size_t Pieces() const { return pieces_.size(); }
  // Prints the first `count` pieces held to `console`, each to its stream.
  void Replay(Console& console, size_t count) const {
    size_t begin = 0;
    for (size_t i = 0; i < count; ++i) {
      const std::string_view text = std::string_view(text_).substr(begin, pieces_[i].end - begin);
      if (pieces_[i].err) {
        console.Err(text);
      } else {
        console.Out(text);
      }
      begin = pieces_[i].end;
    }
  }
  void Clear() {
    text_.clear();
    pieces_.clear();
  }

 private:
  void Hold(std::string_view text, bool err) {
    text_ += text;
    pieces_.push_back({text_.size(), err});
  }

  struct Piece {
    size_t end;  // in text_
    bool err;
  };
  std::string text_;
  std::vector<Piece> pieces_;
};

}  // namespace tarnpak
