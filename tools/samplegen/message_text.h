#pragma once

#include <cstddef>
#include <string>

#include "samplegen/random.h"

namespace tarnpak::samplegen {

// Longest message text we write, in bytes before its terminator. Pooled
// strings hold 255 bytes, and a bracketed message adds its two bracket bytes
// around the text; keeping the raw text this short keeps every message within
// the pool whether or not its phrases are replaced.
inline constexpr size_t kMaxMessageText = 250;

// One line of dialogue or narration in Shift-JIS, at most `limit` bytes:
// mostly a speaker prefix of the phrase dictionary, one to `clauses` clauses
// and the closing bracket; sometimes narration, a monologue in parentheses or
// a speaker the dictionary does not know.
std::string MakeMessageLine(Random& random, int clauses, size_t limit = kMaxMessageText);

// A short answer of a choice list.
std::string MakeChoice(Random& random);

// The text of an inline-text instruction: a name, a chapter title or an
// ASCII cue name.
std::string MakeInlineText(Random& random);

}  // namespace tarnpak::samplegen
