#include "platform/held_console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_io.h"

namespace tarnpak {
namespace {

// A console that tells the pieces apart: each one bracketed, with its stream.
class PieceConsole final : public Console {
 public:
  void Out(std::string_view text) override { shown += "o[" + std::string(text) + "]"; }
  void Err(std::string_view text) override { shown += "e[" + std::string(text) + "]"; }
  void WaitForKey() override {}
  std::string shown;
};

// Pieces come back whole, each to its own stream, in order, including empty
// ones, long ones and bytes a C string would stop at; a replay of the first
// pieces stops there; a cleared console holds nothing and is used again.
TEST(HeldConsoleTest, ReplaysThePiecesItHeldInOrder) {
  HeldConsole held;
  const std::string long_piece(300, 'x');
  held.Out("m");
  held.Err("warning\n");
  held.Out("");
  held.Out(std::string("a\0b", 3));
  held.Err(long_piece);
  ASSERT_EQ(held.Pieces(), 5u);

  PieceConsole all;
  held.Replay(all);
  EXPECT_EQ(all.shown, "o[m]e[warning\n]o[]o[" + std::string("a\0b", 3) + "]e[" + long_piece + "]");
  PieceConsole first;
  held.Replay(first, 2);
  EXPECT_EQ(first.shown, "o[m]e[warning\n]");

  held.Clear();
  EXPECT_EQ(held.Pieces(), 0u);
  held.Err("again");
  testing::RecordingConsole again;
  held.Replay(again);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "again");
}

}  // namespace
}  // namespace tarnpak
