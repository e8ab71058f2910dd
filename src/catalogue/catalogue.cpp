#include "catalogue/catalogue.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console.h"

namespace tarnpak {

// The ScriptCatalogue, in ascending byte order, ended by the end mark.
// The catalogues are data, laid out by hand.
// clang-format off
const CatalogueEntry kScriptCatalogue[] = {
    {"A_D10"}, {"A_D11"}, {"A_D12"}, {"A_D13"}, {"A_D14"}, {"A_D15"}, {"A_D16"}, {"A_D2"}, {"A_D20"}, {"A_D4"},
    {"A_D5"}, {"A_D6"}, {"A_D7"}, {"A_D7T"}, {"A_D8"}, {"A_D9"}, {"B01"}, {"B02"}, {"B03"}, {"B04"}, {"B20"},
    {"BAT0"}, {"BATFEELD"}, {"BATTLE"}, {"BAT_BWIN"}, {"BAT_CG"}, {"BAT_CURE"}, {"BAT_DAM"}, {"BAT_DAM2"},
    {"BAT_DMCR"}, {"BAT_ECT"}, {"BAT_END"}, {"BAT_ENE"}, {"BAT_FRAG"}, {"BAT_HA"}, {"BAT_HAM"}, {"BAT_IK"},
    {"BAT_NAME"}, {"BAT_RG"}, {"BAT_YU"}, {"BAT_YUI"}, {"BOSS"}, {"B_D10"}, {"B_D11"}, {"B_D12"}, {"B_D13"},
    {"B_D14"}, {"B_D16"}, {"B_D2"}, {"B_D4"}, {"B_D5"}, {"B_D6"}, {"B_D7"}, {"B_D7T"}, {"B_D8"}, {"B_D9"},
    {"B_STATES"}, {"CG"}, {"CG_EL"}, {"CG_HARU"}, {"CG_HARU2"}, {"CG_IKUMI"}, {"CG_MIN"}, {"CG_S"}, {"CG_S01"},
    {"CG_S02"}, {"CG_S03"}, {"CG_S04"}, {"CG_S05"}, {"CG_S06"}, {"CG_S07"}, {"CG_S08"}, {"CG_S09"}, {"CG_S10"},
    {"CG_S11"}, {"CG_SHO"}, {"CG_TAKA"}, {"CG_YOKO"}, {"CG_YUI"}, {"CG_YURI"}, {"C_D10"}, {"C_D11"}, {"C_D12"},
    {"C_D13"}, {"C_D14"}, {"C_D16"}, {"C_D2"}, {"C_D4"}, {"C_D5"}, {"C_D6"}, {"C_D6EM"}, {"C_D7"}, {"C_D7T"},
    {"C_D8"}, {"C_D9"}, {"DAY01"}, {"DAY02"}, {"DAY03"}, {"DAY04"}, {"DAY05"}, {"DAY06"}, {"DAY07"}, {"DAY07T"},
    {"DAY08"}, {"DAY09"}, {"DAY10"}, {"DAY11"}, {"DAY12"}, {"DAY13"}, {"DAY14"}, {"DAY15"}, {"DAY15T"}, {"DAY16"},
    {"DAY17"}, {"DAY18"}, {"DAY19"}, {"DAY20"}, {"DEAD1"}, {"EL1"}, {"EL2"}, {"EL3"}, {"EL4"}, {"EL5"}, {"EL6"},
    {"EL7"}, {"EL8"}, {"EM14"}, {"INIT"}, {"JO_D16"}, {"MAP_A"}, {"MAP_B"}, {"MAP_C"}, {"MAP_T"}, {"MAP_T2"},
    {"MINMES"}, {"ONGAKU"}, {"PROLOGUE"}, {"PR_D16"}, {"T_START"}, {"UG_D10"}, {"UG_D11"}, {"UG_D12"}, {"UG_D13"},
    {"UG_D14"}, {"UG_D16"}, {"UG_D2"}, {"UG_D20"}, {"UG_D4"}, {"UG_D5"}, {"UG_D6"}, {"UG_D7"}, {"UG_D7T"}, {"UG_D8"},
    {"UG_D9"}, {"UNGRO"}, {"UNKO"}, {"WC_D16"}, {"WC_D20"}, {"X_D12"}, {"X_D13"}, {"X_D14"}, {"X_D16"},
    {"-"},
};
// clang-format on

// The ImageCatalogue: the 37 pictures that come with a mask, the 6 S-group
// pictures, then the plain pictures in ascending byte order from "A".
// clang-format off
const CatalogueEntry kImageCatalogue[] = {
    {"CGDP01"}, {"CGFA01"}, {"CGFA02"}, {"CGFA03"}, {"CGHA01"}, {"CGHA02"}, {"CGHA03"}, {"CGHA04"}, {"CGHA05"},
    {"CGHA06"}, {"CGHA07"}, {"CGRY01"}, {"CGSY01"}, {"CGSY02"}, {"CGSY03"}, {"CGSY04"}, {"CGTA01"}, {"CGYI01"},
    {"CGYI02"}, {"CGYI03"}, {"CGYI05"}, {"CGYI06"}, {"CGYI08"}, {"CGYI09"}, {"CGYI10"}, {"CGYI11"}, {"CGYR01"},
    {"CGYR02"}, {"CGYR03"}, {"CGYR04"}, {"CGYR06"}, {"CGYS01"}, {"CGYS02"}, {"CGYS03"}, {"CGYS04"}, {"CGYS05"},
    {"CGYS06"},
    {"SG001"}, {"SG002"}, {"SG003"}, {"SG004"}, {"SG006"}, {"SG007"},
    {"A"}, {"A01"}, {"A2_RAD"}, {"A_EM"}, {"A_RAD"}, {"B"}, {"BG001"}, {"BG002"}, {"BG003"}, {"BG004"}, {"BG005"},
    {"BG006"}, {"BG007"}, {"BG008"}, {"BG009"}, {"BG010"}, {"BG011"}, {"BG012"}, {"BG013"}, {"BG014"}, {"BG015"},
    {"BG016"}, {"BG017"}, {"BG018"}, {"BG019"}, {"BG020"}, {"BG021"}, {"BG022"}, {"BG023"}, {"BG024"}, {"BG025"},
    {"BG026"}, {"BG027"}, {"BG028"}, {"BG029"}, {"BG030"}, {"BG031"}, {"BG032"}, {"BG033"}, {"BG034"}, {"BG035"},
    {"BG037"}, {"BG038"}, {"BO"}, {"BOSS"}, {"C"}, {"C_EM"}, {"D1"}, {"D2"}, {"D20"}, {"D3"}, {"D4"}, {"FG001"},
    {"FG001X"}, {"FG002"}, {"FG002X"}, {"FG003"}, {"FG003X"}, {"FG004"}, {"FG005"}, {"FG007"}, {"FG009"}, {"FG010"},
    {"FG014"}, {"FG015"}, {"FG017"}, {"FG017X"}, {"FG018"}, {"FG019"}, {"FG020"}, {"FG021"}, {"FG022"}, {"FG023"},
    {"FG026"}, {"FG026X"}, {"FG029"}, {"FG031"}, {"FG031X"}, {"FG032"}, {"FG032X"}, {"FG033"}, {"FG033X"}, {"FG035"},
    {"FG035X"}, {"FG036"}, {"FG037"}, {"FG037B"}, {"FG040"}, {"FG041A"}, {"FG043"}, {"FG045"}, {"FG046"}, {"FG047"},
    {"FG048"}, {"FG049"}, {"FG050"}, {"FG051"}, {"FG052"}, {"FG054"}, {"FG054B"}, {"FG055"}, {"FG056"}, {"FG059"},
    {"FG064A"}, {"FG064AX"}, {"FG064B"}, {"FG064BX"}, {"FG066"}, {"FG067"}, {"FG067X"}, {"FG068"}, {"FG070"},
    {"FG070X"}, {"FG073"}, {"FG074"}, {"FG077"}, {"FG078"}, {"FG079"}, {"FG079X"}, {"FG080"}, {"FG081"}, {"FG082"},
    {"FG083"}, {"FG083X"}, {"FG086"}, {"FG087"}, {"FG087X"}, {"FG088"}, {"FG088X"}, {"FG089"}, {"FG089X"}, {"FG092"},
    {"FG093"}, {"FG093B"}, {"FG093X"}, {"FG094"}, {"FG099"}, {"FG101"}, {"FG101A1"}, {"FG101A2"}, {"FG102"},
    {"FG103"}, {"FG104"}, {"FG105"}, {"FG106"}, {"FG107"}, {"FG108"}, {"FG109"}, {"FG110"}, {"FG111"}, {"FG112"},
    {"FG113"}, {"FG114"}, {"FG115"}, {"FG119"}, {"FG119X"}, {"FG120"}, {"FG120X"}, {"FG121"}, {"FG121X"}, {"FG122"},
    {"FG122X"}, {"FG123"}, {"FG123X"}, {"FG124"}, {"FG124X"}, {"FG126"}, {"FG126X"}, {"FG127"}, {"FG127X"}, {"FG128"},
    {"FG128X"}, {"FG130"}, {"FG130X"}, {"FG131"}, {"FG131X"}, {"FG132"}, {"FG132X"}, {"FG133A"}, {"FG133B"},
    {"FG133C"}, {"FG134"}, {"FG134X"}, {"FG135"}, {"FG135X"}, {"FG136"}, {"FG137"}, {"FG137X"}, {"FG139"}, {"FG139X"},
    {"FG140"}, {"FG141"}, {"FG142"}, {"FG150"}, {"FG151"}, {"FG160"}, {"FG162"}, {"FG163"}, {"FG164"}, {"FG166"},
    {"FG167"}, {"FG168"}, {"FG168X"}, {"FG169"}, {"FG170"}, {"FG171"}, {"FG172"}, {"FG200"}, {"FG201"}, {"FG202"},
    {"FG203"}, {"FG204"}, {"FG205"}, {"FG206"}, {"FG206B"}, {"FG207"}, {"FG208"}, {"FG209"}, {"FG210"}, {"FG211"},
    {"FG212"}, {"FG213"}, {"FG214"}, {"FG215"}, {"FG216"}, {"FG217"}, {"FG218"}, {"FG219"}, {"FG221"}, {"FG222"},
    {"FG223"}, {"FG224"}, {"FG225"}, {"FG226"}, {"FG301"}, {"FG350"}, {"FG401"}, {"FG402"}, {"FG403"}, {"FG404"},
    {"FG405"}, {"FG406"}, {"FG407"}, {"FG408"}, {"FG409"}, {"FG410"}, {"FG411"}, {"FG413"}, {"FG414"}, {"FG417"},
    {"FG418A"}, {"FG418B"}, {"FG418C"}, {"FG418D"}, {"FG420"}, {"FG421"}, {"FG430"}, {"FG431"}, {"FG432"}, {"FG433"},
    {"FG434"}, {"FG435"}, {"FG436"}, {"FG437"}, {"FG440"}, {"FG441"}, {"FG442"}, {"FG603"}, {"FG607"}, {"FG608"},
    {"FG610"}, {"FG616"}, {"FG620"}, {"FG623"}, {"FG628"}, {"FG629"}, {"FG701"}, {"FG702"}, {"FG703"}, {"FG704"},
    {"FG705"}, {"FG706"}, {"FG707"}, {"FG708"}, {"FG709"}, {"FG710"}, {"FG711"}, {"FG712"}, {"FG713"}, {"FG721"},
    {"FG722"}, {"FG723"}, {"FG724"}, {"FG730"}, {"JO"}, {"PR"}, {"RG01"}, {"RG02"}, {"RG03"}, {"RG04"}, {"RG05"},
    {"RG06"}, {"RG07"}, {"RG08"}, {"RG09"}, {"RG10"}, {"RG11"}, {"RG12"}, {"RG13"}, {"RG14"}, {"RG15"}, {"RG16"},
    {"RG17"}, {"RG18"}, {"RG19"}, {"RG20"}, {"RG21"}, {"RG22"}, {"RG23"}, {"RG24"}, {"RG25"}, {"RG26"}, {"RG27"},
    {"RG28"}, {"RG29"}, {"RG30"}, {"RG31"}, {"RG32"}, {"RG33"}, {"RG34"}, {"RG35"}, {"RG36"}, {"RG37"}, {"RG38"},
    {"RG39"}, {"RG40"}, {"RG41"}, {"RG42"}, {"RG43"}, {"RG44"}, {"RG45"}, {"RG46"}, {"RG47"}, {"RG48"}, {"RG49"},
    {"RG50"}, {"RG51"}, {"RG52"}, {"RG53"}, {"RG54"}, {"RG55"}, {"RG56"}, {"RG57"}, {"RG58"}, {"RG59"}, {"RG60"},
    {"RG61"}, {"RG62"}, {"RG63"}, {"RG64"}, {"RG65"}, {"RG66"}, {"RG67"}, {"RG68"}, {"RG69"}, {"RG70"}, {"RO"},
    {"TAC01"}, {"TITLE01"}, {"UG"}, {"WC"}, {"WO"}, {"X"},
    {"-"},
};
// clang-format on

namespace {

constexpr size_t EntriesBeforeEndMark(const CatalogueEntry* entries) {
  size_t n = 0;
  while (entries[n].name[0] != '-') ++n;
  return n;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFolded(const CatalogueEntry& entry, std::string_view name) {
  if (name.size() >= sizeof entry.name) return false;  // longer than any slot can hold
  for (size_t i = 0; i < name.size(); ++i) {
    if (FoldAscii(entry.name[i]) != FoldAscii(name[i])) return false;
  }
  return entry.name[name.size()] == '\0';
}

std::span<const CatalogueEntry> RangeWhile(std::span<const CatalogueEntry> all, bool (*keep)(char)) {
  size_t n = 0;
  while (n < all.size() && keep(all[n].name[0])) ++n;
  return all.first(n);
}

// Not-found lines, Shift-JIS bytes: the text up to the name, which is
// followed by "]\n".
// Laid out by hand: a hex escape runs on through hex digits, so adjacent literals keep the byte after one apart.
// clang-format off
constexpr char kUnknownScript[] = "\x96\xA2\x92m\x82\xCCSNX\x96\xBC\x82\xC5\x82\xB7[";
constexpr char kUnknownImage[] = "\x96\xA2\x92m\x82\xCC" "C18\x96\xBC\x82\xC5\x82\xB7[";
constexpr char kUnknownMaskImage[] = "\x96\xA2\x92m\x82\xCC" "C18M\x96\xBC\x82\xC5\x82\xB7[";
constexpr char kUnknownSGroupImage[] = "\x96\xA2\x92m\x82\xCC" "C18S\x96\xBC\x82\xC5\x82\xB7[";
// clang-format on

// A name folded to lower case in a zero-filled 16-byte key, as two words.
struct FoldedKey {
  uint64_t low = 0;
  uint64_t high = 0;
  bool operator==(const FoldedKey&) const = default;
};

// Returns false when the name cannot fit a slot (and so matches nothing).
bool MakeKey(std::string_view name, FoldedKey& key) {
  if (name.size() >= sizeof(CatalogueEntry::name)) return false;
  char folded[16] = {};
  for (size_t i = 0; i < name.size(); ++i) folded[i] = FoldAscii(name[i]);
  std::memcpy(&key.low, folded, 8);
  std::memcpy(&key.high, folded + 8, 8);
  return true;
}

// Every rewritten script looks up each of its names, so the lookups of the
// rewrite phase go through an open-addressed table of the folded names,
// built once. It answers exactly as the walk from the first entry does: the
// names of a catalogue are distinct even when folded, and a restricted range
// is a leading run, so a name lies in it exactly when its number is within.
class FoldedIndex {
 public:
  explicit FoldedIndex(std::span<const CatalogueEntry> catalogue) {
    for (size_t i = 0; i < catalogue.size(); ++i) {
      FoldedKey key;
      if (!MakeKey(catalogue[i].name, key)) continue;
      size_t at = Slot(key);
      while (slots_[at].number != 0 && !(slots_[at].key == key)) at = (at + 1) % kSlots;
      if (slots_[at].number == 0) slots_[at] = {key, static_cast<int>(i + 1)};  // the first entry wins
    }
  }

  // Catalogue number of `name` among the first `range` entries, or 0.
  int Find(std::string_view name, size_t range) const {
    FoldedKey key;
    if (!MakeKey(name, key)) return 0;
    for (size_t at = Slot(key); slots_[at].number != 0; at = (at + 1) % kSlots) {
      if (slots_[at].key == key) return static_cast<size_t>(slots_[at].number) <= range ? slots_[at].number : 0;
    }
    return 0;
  }

 private:
  static constexpr size_t kSlots = 1024;  // a power of two, over twice the largest catalogue

  static size_t Slot(const FoldedKey& key) {
    uint64_t h = key.low * 0x9E3779B97F4A7C15ull ^ key.high * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h >> 54) % kSlots;
  }

  struct Entry {
    FoldedKey key;
    int number = 0;
  };
  std::array<Entry, kSlots> slots_{};
};

const FoldedIndex& ScriptIndex() {
  static const FoldedIndex index(ScriptCatalogue());
  return index;
}

const FoldedIndex& ImageIndex() {
  static const FoldedIndex index(ImageCatalogue());
  return index;
}

int Lookup(const FoldedIndex& index, size_t range, const char* name, const char* not_found, Console& console) {
  const int number = index.Find(name, range);
  if (number == 0) console.Out(std::string(not_found) + name + "]\n");
  return number;
}

}  // namespace

// Found once: every lookup of the rewrite phase asks for the size, and the
// walk to the end mark of 416 entries cost more than the lookup itself.
std::span<const CatalogueEntry> ScriptCatalogue() {
  static const std::span<const CatalogueEntry> entries{kScriptCatalogue, EntriesBeforeEndMark(kScriptCatalogue)};
  return entries;
}

std::span<const CatalogueEntry> ImageCatalogue() {
  static const std::span<const CatalogueEntry> entries{kImageCatalogue, EntriesBeforeEndMark(kImageCatalogue)};
  return entries;
}

std::span<const CatalogueEntry> MaskImageRange() {
  static const auto range = RangeWhile(ImageCatalogue(), [](char c) { return c == 'C'; });
  return range;
}

std::span<const CatalogueEntry> SGroupImageRange() {
  static const auto range = RangeWhile(ImageCatalogue(), [](char c) { return c != 'A'; });
  return range;
}

int FindInCatalogue(std::span<const CatalogueEntry> range, std::string_view name) {
  for (size_t i = 0; i < range.size(); ++i) {
    if (EqualFolded(range[i], name)) return static_cast<int>(i + 1);
  }
  return 0;
}

int LookupScript(const char* name, Console& console) {
  return Lookup(ScriptIndex(), ScriptCatalogue().size(), name, kUnknownScript, console);
}

int LookupImage(const char* name, Console& console) {
  return Lookup(ImageIndex(), ImageCatalogue().size(), name, kUnknownImage, console);
}

int LookupMaskImage(const char* name, Console& console) {
  return Lookup(ImageIndex(), MaskImageRange().size(), name, kUnknownMaskImage, console);
}

int LookupSGroupImage(const char* name, Console& console) {
  return Lookup(ImageIndex(), SGroupImageRange().size(), name, kUnknownSGroupImage, console);
}

}  // namespace tarnpak
