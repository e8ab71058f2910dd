/*
 * Turns the argument list into one command call, refusing bad usage before any database is opened.
 * ParseArguments sorts the arguments into words and options and notes each option's bit in
 * Parsed::given. RunInspect then answers help or version, looks the first word up in kCommands,
 * checks the operand count and lets CheckOptions compare the noted bits with the command's mask.
 * Only then does the command's function run, and its result is the exit code. Problems travel as
 * strings, where empty means none, and end in UsageError.
 */
#include "inspect/command_line.h"

#include <charconv>
#include <cstdint>

#include "inspect/commands.h"
#include "platform/console.h"
#include "platform/version.h"

namespace tarnpak::inspect {
namespace {

constexpr char kUsage[] = "usage: tarnpak-inspect [OPTIONS] COMMAND ARGUMENTS\n"
                          "\n"
                          "Looks inside the databases that tarnpak writes. A record is chosen by its index\n"
                          "(as 'info' lists it) or by its script or picture name.\n"
                          "\n"
                          "commands:\n"
                          "  info FILE.pdb                the header fields and the record list\n"
                          "  scripts snx.pdb [RECORD]...  a listing of the chosen script records (all by default)\n"
                          "  strings snx.pdb              every pooled string with its StringRef\n"
                          "  pictures c18.pdb DIR [RECORD]...\n"
                          "                               one PNG per picture record, as DIR/NAME.png\n"
                          "  sheet c18.pdb OUT.png [RECORD]...\n"
                          "                               the pictures on one contact sheet, each with its name\n"
                          "  check snx.pdb c18.pdb        a structural check: one line per fault, exit code 1 on any\n"
                          "  dump FILE.pdb [RECORD]...    the listing of 'info' and a hex dump of the chosen records\n"
                          "  extract FILE.pdb DIR [RECORD]...\n"
                          "                               each chosen record's bytes as DIR/INDEX_NAME.bin\n"
                          "  diff OLD.pdb NEW.pdb         what changed between two conversions: exit code 0 when\n"
                          "                               equal, 1 when they differ, 2 on trouble\n"
                          "  report snx.pdb c18.pdb DIR   a browsable report (HTML pages) of both databases in DIR\n"
                          "\n"
                          "options:\n"
                          "  --raw             (scripts, strings) show message text as its stored Shift-JIS\n"
                          "                    bytes, phrase codes as \\xNN escapes, not expanded and as UTF-8\n"
                          "  --json            (info, scripts, strings, check) one JSON document on stdout\n"
                          "  --tree DATA_ROOT  (info, pictures, sheet, report) size each picture from its c18 file\n"
                          "                    in the data tree, reduced as the converter reduces it\n"
                          "  --size RECORD=WxH (info, pictures, sheet) the size of one picture; repeatable\n"
                          "  --width N         (info, pictures, sheet) the width of pictures that are not\n"
                          "                    160 x 120; refused for a record whose pixels it does not divide\n"
                          "  --version         the version\n"
                          "  --help            this text\n";

// Which options a command takes.
enum OptionSet : unsigned {
  // Each value is a separate bit, so that a command's set can be joined with | and tested with &.
  kRawOption = 1,
  kJsonOption = 2,
  kTreeOption = 4,
  kSizingOptions = 8,  // --size, --width
};

// The operand counts leave out the command name itself, and both bounds are inclusive.
struct Command {
  std::string_view name;
  size_t min_operands;
  size_t max_operands;
  unsigned options;
  int (*run)(const CommandContext&);
};

constexpr size_t kAny = SIZE_MAX;

// The minimum counts are preconditions of the functions, which index args.words without looking at
// its size: RunReportCommand reads words[3], so its row asks for 3 operands. Lowering a minimum
// means changing the function too.
constexpr Command kCommands[] = {
    {"info", 1, 1, kJsonOption | kTreeOption | kSizingOptions, RunInfo},
    {"scripts", 1, kAny, kRawOption | kJsonOption, RunScripts},
    {"strings", 1, 1, kRawOption | kJsonOption, RunStrings},
    {"pictures", 2, kAny, kTreeOption | kSizingOptions, RunPictures},
    {"sheet", 2, kAny, kTreeOption | kSizingOptions, RunSheet},
    {"check", 2, 2, kJsonOption, RunCheck},
    {"dump", 1, kAny, 0, RunDump},
    {"extract", 2, kAny, 0, RunExtract},
    {"diff", 2, 2, 0, RunDiff},
    {"report", 3, 3, kTreeOption, RunReportCommand},
};

// The names, like args.words, are views into argv or into literals, so argv has to outlive the
// run.
struct Parsed {
  Arguments args;
  bool help = false;
  bool version = false;
  std::vector<std::pair<unsigned, std::string_view>> given;  // each option given: its OptionSet bit and name
};

// Returns the exit code so that a caller can report and leave in one statement.
int UsageError(Console& console, const std::string& problem) {
  console.Err("tarnpak-inspect: " + problem + "\n\n");
  console.Err(kUsage);
  return kExitUsage;
}

// The whole text must be digits: "12a" stops before the end, and an empty text or "+5" is an error
// to from_chars. The range is tested after the conversion, so "40000" returns false but has
// already been stored in value.
bool ParseNumber(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 && value <= 32767;
}

// "RECORD=WxH", the size checked; the record is chosen once the database is read.
bool ValidSize(std::string_view text) {
  // The last '=' divides the text, so a record name may contain one: "a=b=160x120" is the record
  // "a=b". MakeSizing splits the same way and has to stay in step.
  const size_t equals = text.rfind('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  const std::string_view size = text.substr(equals + 1);
  // A second 'x' stays in the height and fails there: "160x120x2" leaves "120x2" for ParseNumber.
  const size_t x = size.find('x');
  int width = 0, height = 0;
  return x != std::string_view::npos && ParseNumber(size.substr(0, x), width) &&
         ParseNumber(size.substr(x + 1), height);
}

void Give(Parsed& parsed, unsigned option, std::string_view name) { parsed.given.emplace_back(option, name); }

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool OptionValue(int argc, const char* const* argv, int& i, std::string_view name, std::string_view& value) {
  const std::string_view arg = argv[i];
  // "--width=80" has '=' at index 7, the length of the name, so the value is "80". "--width="
  // gives an empty value, which the caller has to refuse.
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  if (i + 1 >= argc) return false;
  // Advances the caller's loop index past the value. The next argument is taken whatever it looks
  // like, so "--width --json" tries to read "--json" as a number.
  value = argv[++i];
  return true;
}

// The '=' must follow the name at once; "--widths" therefore matches nothing and ends as an
// unknown option.
bool IsOption(std::string_view arg, std::string_view name) {
  return arg == name || (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

// Returns an empty string or the usage problem.
std::string ParseArguments(int argc, const char* const* argv, Parsed& parsed) {
  Arguments& args = parsed.args;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    // A lone "-" counts as a word, and so does everything after the first "--", which lets a name
    // begin with a dash.
    if (options_end || !arg.starts_with("-") || arg == "-") {
      args.words.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so a bad option later in the line is still a usage error
      // rather than being hidden by the help.
      parsed.help = true;
    } else if (arg == "--version") {
      parsed.version = true;
    } else if (arg == "--raw") {
      args.mode = TextMode::kRaw;
      Give(parsed, kRawOption, arg);
    } else if (arg == "--json") {
      args.json = true;
      Give(parsed, kJsonOption, arg);
    } else if (IsOption(arg, "--width")) {
      if (!OptionValue(argc, argv, i, "--width", value)) return "--width needs a number";
      // A repeated --width overwrites the earlier one, whereas each --size is added to a list.
      if (!ParseNumber(value, args.width)) return "--width needs a whole number of pixels from 1 to 32767";
      Give(parsed, kSizingOptions, "--width");
    } else if (IsOption(arg, "--tree")) {
      // An empty directory is refused here because the commands read an empty args.tree as no tree
      // given.
      if (!OptionValue(argc, argv, i, "--tree", value) || value.empty()) return "--tree needs a directory";
      args.tree = std::string(value);
      Give(parsed, kTreeOption, "--tree");
    } else if (IsOption(arg, "--size")) {
      if (!OptionValue(argc, argv, i, "--size", value) || !ValidSize(value)) {
        return "--size needs RECORD=WxH, with a width and a height from 1 to 32767";
      }
      args.sizes.emplace_back(value);
      Give(parsed, kSizingOptions, "--size");
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  return {};
}

// An option that the command does not take is refused rather than ignored.
std::string CheckOptions(const Parsed& parsed, const Command& command) {
  for (const auto& [bit, name] : parsed.given) {
    // For "check --tree D" the mask is 2 and the bit 4, so the test gives 0 and the option is
    // refused. The first such option in command-line order is the one named.
    if ((command.options & bit) == 0) return std::string(name) + " does not apply to " + std::string(command.name);
  }
  // Both bits can be allowed by the same command, as for scripts and strings, so the pair needs a
  // test of its own.
  if (parsed.args.json && parsed.args.mode == TextMode::kRaw) {
    return "--raw does not apply with --json, whose texts carry their stored bytes as well";
  }
  return {};
}

}  // namespace

int RunInspect(int argc, const char* const* argv, FileSystem& fs, Console& console, MakeDirectory make_directory) {
  Parsed parsed;
  if (const std::string problem = ParseArguments(argc, argv, parsed); !problem.empty()) {
    return UsageError(console, problem);
  }
  // Help comes before version, and both before the command is looked at, so neither needs a
  // command or valid operands.
  if (parsed.help) {
    console.Out(kUsage);
    return kExitDone;
  }
  if (parsed.version) {
    console.Out(std::string("tarnpak-inspect ") + kVersion + "\n");
    return kExitDone;
  }
  const std::vector<std::string_view>& words = parsed.args.words;
  if (words.empty()) return UsageError(console, "no command given");
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (c.name == words[0]) command = &c;
  }
  if (command == nullptr) return UsageError(console, "unknown command " + std::string(words[0]));
  // The command name is not an operand: "pictures c18.pdb" has two words but one operand, below
  // its minimum of 2.
  const size_t operands = words.size() - 1;
  if (operands < command->min_operands || operands > command->max_operands) {
    return UsageError(console, "wrong number of arguments for " + std::string(command->name));
  }
  if (const std::string problem = CheckOptions(parsed, *command); !problem.empty()) {
    return UsageError(console, problem);
  }
  return command->run({parsed.args, fs, console, make_directory});
}

}  // namespace tarnpak::inspect
