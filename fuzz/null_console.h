#pragma once

#include <string_view>

#include "platform/console.h"

namespace tarnpak {

// Swallows every text: a fuzz run looks only for crashes and sanitizer reports.
class NullConsole final : public Console {
 public:
  void Out(std::string_view) override {}
  void Err(std::string_view) override {}
  void WaitForKey() override {}
};

}  // namespace tarnpak
