#include "driver/batched_console.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarnpak {
namespace {

// Every write that reaches the console behind, in order, with its stream.
class WriteLog final : public Console {
 public:
  void Out(std::string_view text) override { writes.push_back("out:" + std::string(text)); }
  void Err(std::string_view text) override { writes.push_back("err:" + std::string(text)); }
  void WaitForKey() override { writes.emplace_back("key"); }
  bool StreamsMeet() const override { return meet; }

  std::vector<std::string> writes;
  bool meet = true;
};

using Writes = std::vector<std::string>;

TEST(BatchedConsoleTest, GathersMarksAndKeepsBothStreamsInOrder) {
  WriteLog log;
  {
    BatchedConsole console(log);
    for (const char* mark : {"get all string:", ".", ".", "o"}) console.Out(mark);
    EXPECT_TRUE(log.writes.empty()) << "marks written one by one";
    console.Err("warning\n");  // what was held goes first
    console.Out("r");
    console.Flush();
    console.Out("complete.");
    console.WaitForKey();  // the prompt shows before the wait
    console.Out("late");
  }  // and what is left when the run ends
  EXPECT_EQ(log.writes,
            (Writes{"out:get all string:..o", "err:warning\n", "out:r", "out:complete.", "key", "out:late"}));
}

TEST(BatchedConsoleTest, WhereTheStreamsDoNotMeetADiagnosticLeavesTheMarksHeld) {
  WriteLog log;
  log.meet = false;
  {
    BatchedConsole console(log);
    EXPECT_FALSE(console.StreamsMeet());
    for (const char* text : {"r", "1", "2"}) console.Out(text);
    console.Err("unknown name\n");
    console.Out("w");
    console.Err("another\n");
    console.WaitForKey();
  }
  EXPECT_EQ(log.writes, (Writes{"err:unknown name\n", "err:another\n", "out:r12w", "key"}));
}

TEST(BatchedConsoleTest, HoldsAMarkBackNoLongerThanItsLimitWhileTheRunWrites) {
  WriteLog log;
  BatchedConsole console(log);
  console.Out(".");
  std::this_thread::sleep_for(BatchedConsole::kMaxHoldBack + std::chrono::milliseconds(5));
  console.Out(".");
  EXPECT_EQ(log.writes, (Writes{"out:.."}));
  const std::string many(BatchedConsole::kBufferSize, 'w');
  console.Out(many);  // a full buffer goes out at once
  EXPECT_EQ(log.writes.size(), 2u);
}

}  // namespace
}  // namespace tarnpak
