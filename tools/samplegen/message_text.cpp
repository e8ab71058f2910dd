#include "samplegen/message_text.h"

#include "samplegen/vocabulary.h"
#include "script/phrase_dictionary.h"

namespace tarnpak::samplegen {
namespace {

// Shift-JIS punctuation and names used around the vocabulary.
constexpr std::string_view kComma = "\x81\x41";         // 、
constexpr std::string_view kEllipsis = "\x81\x63";      // …
constexpr std::string_view kCloseParen = "\x81\x6A";    // ）
constexpr std::string_view kCloseBracket = "\x81\x76";  // 」
constexpr std::string_view kBareNames[] = {
    "\x88\xE8\x96\xA2",  // 郁未
    "\x97\x52\x88\xCB",  // 由依
    "\x90\xB0\x8D\x81",  // 晴香
};

// The dictionary's speaker prefixes are its entries that end with the
// opening bracket 「 (0x81 0x75).
std::string_view PickDictionarySpeaker(Random& random) {
  for (;;) {
    std::string_view entry = kPhraseDictionary[random.Below(kPhraseCount)];
    if (entry.size() >= 2 && entry.substr(entry.size() - 2) == "\x81\x75") return entry;
  }
}

void AppendClause(Random& random, std::string& text) {
  if (random.Percent(25)) text += random.Pick(kModifiers);
  if (random.Percent(15)) {
    text += random.Pick(kBareNames);  // a name inside the line, not as its speaker
  } else {
    text += random.Pick(kNouns);
  }
  text += random.Pick(kParticles);
  if (random.Percent(40)) {
    text += random.Pick(kNouns);
    text += random.Pick(kParticles);
  }
  text += random.Pick(kVerbs);
}

std::string MakeBody(Random& random, int clauses) {
  std::string body;
  if (random.Percent(20)) {
    body += random.Pick(kInterjections);
    body += kComma;
  }
  const int count = random.Between(1, clauses);
  for (int i = 0; i < count; ++i) {
    AppendClause(random, body);
    body += (i + 1 < count && random.Percent(50)) ? kComma : random.Pick(kEnders);
  }
  return body;
}

}  // namespace

std::string MakeMessageLine(Random& random, int clauses, size_t limit) {
  for (;;) {
    std::string line;
    const uint32_t style = random.Below(100);
    if (style < 62) {  // a known speaker: prefix, words, closing bracket
      line += PickDictionarySpeaker(random);
      line += MakeBody(random, clauses);
      line += kCloseBracket;
    } else if (style < 70) {  // a speaker the dictionary does not know
      line += random.Pick(kOtherSpeakers);
      line += MakeBody(random, clauses);
      line += kCloseBracket;
    } else if (style < 76) {  // the hero's monologue: 郁未（ ... ）
      line += kPhraseDictionary[10];
      line += MakeBody(random, clauses);
      line += kCloseParen;
    } else if (style < 80) {  // a short reaction
      line += PickDictionarySpeaker(random);
      line += random.Pick(kInterjections);
      line += kEllipsis;
      line += kCloseBracket;
    } else {  // narration
      line += MakeBody(random, clauses);
    }
    if (line.size() <= limit) return line;
  }
}

std::string MakeChoice(Random& random) {
  if (random.Percent(80)) return std::string(random.Pick(kChoices));
  std::string choice(random.Pick(kNouns));
  choice += "\x82\xF0";  // を
  choice += random.Pick(kVerbs);
  return choice;
}

std::string MakeInlineText(Random& random) {
  static constexpr std::string_view kCues[] = {"se_door", "bgm01", "BGM12", "voice\\yui_03", "fade_in", "WAIT 30"};
  if (random.Percent(60)) return std::string(random.Pick(kInlineTexts));
  return std::string(random.Pick(kCues));
}

}  // namespace tarnpak::samplegen
