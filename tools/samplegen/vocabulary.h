/*
 * Declares fixed-size, read-only word tables with one shared definition each; an entry's size()
 * counts Shift-JIS bytes, not characters.
 */
#pragma once

#include <array>
#include <string_view>

namespace tarnpak::samplegen {

// Shift-JIS words the generated messages are built from.
extern const std::array<std::string_view, 89> kNouns;
extern const std::array<std::string_view, 27> kModifiers;
// The count is part of the type: a definition listing 29 words would still compile and leave the
// thirtieth view empty.
extern const std::array<std::string_view, 30> kVerbs;
extern const std::array<std::string_view, 11> kParticles;
extern const std::array<std::string_view, 10> kEnders;
extern const std::array<std::string_view, 15> kInterjections;
extern const std::array<std::string_view, 18> kChoices;
extern const std::array<std::string_view, 8> kOtherSpeakers;
extern const std::array<std::string_view, 11> kInlineTexts;

}  // namespace tarnpak::samplegen
