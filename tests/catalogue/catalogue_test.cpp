/*
 * Checks catalogue lookups in three ways: a table of names with fixed results, the sizes and order
 * of the stored lists, and a comparison of the four Lookup functions with FindInCatalogue over
 * names derived from the catalogues. Numbers are one-based positions, and 0 means not found. The
 * Lookup functions report a miss on the console passed to them, while FindInCatalogue takes no
 * console and serves as the reference for the last test.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/fake_io.h"

namespace tarnpak {
namespace {

using testing::RecordingConsole;

enum class Which { kScript, kImage, kMask, kSGroup };

// For a miss, `number` is 0 and `message` is the exact console output, which quotes the name in
// the caller's own letter case; for a hit, `message` is empty, so any output fails the case.
struct LookupCase {
  Which which;
  std::string name;
  int number;
  std::string message;  // printed when not found
};

int RunLookup(Which which, const char* name, Console& console) {
  switch (which) {
    case Which::kScript: return LookupScript(name, console);
    case Which::kImage: return LookupImage(name, console);
    case Which::kMask: return LookupMaskImage(name, console);
    case Which::kSGroup: return LookupSGroupImage(name, console);
  }
  // Reached only with a value outside the enumerators; no case expects -1, so it cannot pass for a
  // hit or a miss.
  return -1;
}

// Shift-JIS "未知の" and "名です".
const std::string kUnknown = "\x96\xA2\x92m\x82\xCC";
const std::string kNameIs = "\x96\xBC\x82\xC5\x82\xB7";

TEST(CatalogueTest, LookupsFoldCaseAndRespectTheirRanges) {
  // Several rows sit on range ends: CGYS06 is 37, the last mask; SG001 is 38, just past the masks
  // but still in the SGroup range, which ends at SG007 with 43; A is 44, the first image beyond
  // both.
  const LookupCase cases[] = {
      {Which::kImage, "cgdp01", 1, ""},
      {Which::kImage, "CGDP01", 1, ""},
      {Which::kImage, "C_EM", 90, ""},
      {Which::kImage, "c", 89, ""},
      {Which::kImage, "A", 44, ""},
      {Which::kImage, "X", 416, ""},
      {Which::kMask, "C_EM", 0, kUnknown + "C18M" + kNameIs + "[C_EM]\n"},
      {Which::kMask, "cgys06", 37, ""},
      {Which::kMask, "SG001", 0, kUnknown + "C18M" + kNameIs + "[SG001]\n"},
      {Which::kSGroup, "SG001", 38, ""},
      {Which::kSGroup, "CGYS06", 37, ""},
      {Which::kSGroup, "sg007", 43, ""},
      {Which::kSGroup, "A", 0, kUnknown + "C18S" + kNameIs + "[A]\n"},
      {Which::kScript, "X_D16", 162, ""},
      {Which::kScript, "INIT", 128, ""},
      {Which::kScript, "a_d10", 1, ""},
      {Which::kScript, "", 0, kUnknown + "SNX" + kNameIs + "[]\n"},
      {Which::kScript, "INIT\xE9", 0, kUnknown + "SNX" + kNameIs + "[INIT\xE9]\n"},
      {Which::kImage, "NOPE", 0, kUnknown + "C18" + kNameIs + "[NOPE]\n"},
      // Only ASCII letters fold: 0xC1 is not 'A' + 0x80 folded.
      {Which::kImage, "\xC1", 0, kUnknown + "C18" + kNameIs + "[\xC1]\n"},
      // Longer than a slot: never matches, even with a catalogued prefix.
      {Which::kScript, "INITINITINITINIT", 0, kUnknown + "SNX" + kNameIs + "[INITINITINITINIT]\n"},
  };
  for (const LookupCase& c : cases) {
    // A new console for each case, so that `out` holds this lookup's output alone.
    RecordingConsole console;
    EXPECT_EQ(RunLookup(c.which, c.name.c_str(), console), c.number) << c.name;
    EXPECT_EQ(console.out, c.message) << c.name;
  }
}

TEST(CatalogueTest, CataloguesHaveTheirSizesAndRuns) {
  EXPECT_EQ(ScriptCatalogue().size(), 162u);
  EXPECT_EQ(ImageCatalogue().size(), 416u);
  EXPECT_EQ(MaskImageRange().size(), 37u);
  EXPECT_EQ(SGroupImageRange().size(), 43u);
  // Stored order is ascending byte order in the sorted runs.
  for (size_t i = 1; i < ScriptCatalogue().size(); ++i) {
    // The std::string operands compare contents as unsigned bytes, and the strict order also rules
    // out duplicates.
    EXPECT_LT(std::string(ScriptCatalogue()[i - 1].name), std::string(ScriptCatalogue()[i].name));
  }
  // Starts by comparing index 43 (A, number 44) with index 44; the 43 entries before A are left
  // out of the order check.
  for (size_t i = 44; i < ImageCatalogue().size(); ++i) {
    EXPECT_LT(std::string(ImageCatalogue()[i - 1].name), std::string(ImageCatalogue()[i].name));
  }
}

TEST(CatalogueTest, FindIsSilentAndFirstMatchWins) {
  EXPECT_EQ(FindInCatalogue(ImageCatalogue(), "sg001"), 38);
  // The same name that is 38 in the whole image catalogue is missed here, as the search stays
  // within the 37 entries it is given.
  EXPECT_EQ(FindInCatalogue(MaskImageRange(), "sg001"), 0);
  EXPECT_EQ(FindInCatalogue(ScriptCatalogue(), "ug_d9"), 154);
}

}  // namespace
}  // namespace tarnpak

namespace tarnpak {
namespace {

// The indexed lookups must answer exactly as the walk from the first entry,
// for every catalogued name in every letter case and for near misses.
TEST(CatalogueTest, IndexedLookupsAgreeWithTheWalk) {
  testing::RecordingConsole console;
  auto variants = [](std::string name) {
    std::string lower = name, mixed = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lowers every second character from the first: INIT becomes iNiT.
    for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = lower[i];
    // The last three are near misses, but a shortened or extended name may itself be catalogued,
    // so the expected number comes from the walk, not a fixed 0.
    return std::vector<std::string>{name, lower, mixed, name + "X", name.substr(0, name.size() - 1), name + '\x80'};
  };
  for (const auto& catalogue : {ScriptCatalogue(), ImageCatalogue()}) {
    for (const CatalogueEntry& entry : catalogue) {
      // Each variant goes through all four lookups, so names from one catalogue are also tried
      // against the others.
      for (const std::string& name : variants(entry.name)) {
        EXPECT_EQ(LookupScript(name.c_str(), console), FindInCatalogue(ScriptCatalogue(), name)) << name;
        EXPECT_EQ(LookupImage(name.c_str(), console), FindInCatalogue(ImageCatalogue(), name)) << name;
        EXPECT_EQ(LookupMaskImage(name.c_str(), console), FindInCatalogue(MaskImageRange(), name)) << name;
        EXPECT_EQ(LookupSGroupImage(name.c_str(), console), FindInCatalogue(SGroupImageRange(), name)) << name;
      }
    }
  }
}

}  // namespace
}  // namespace tarnpak
