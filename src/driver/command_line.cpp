/*
 * Turns the argument vector into a CommandLine and writes the usage, help and version texts. A
 * Parser sorts each argument into data root, long option or run of short ones, finds the option's
 * table row and calls its take function, which stores the value or returns an error text. The
 * first error ends the walk and makes the result a refusal. Parsing and help read the same table.
 * An option given twice keeps its last value.
 */
#include "driver/command_line.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/version.h"

namespace tarnpak {
namespace {

// One option. A value-taking option reads its value from the rest of its
// argument (-oDIR, --output-dir=DIR) or else from the next one.
struct OptionRow {
  char short_name;             // '\0' for a long option only
  std::string_view long_name;  // without its dashes
  std::string_view value;      // the value's name in the help text; empty for a flag
  std::string_view help;
  // Takes the value (empty for a flag) into the command line; returns what
  // is wrong with it, or an empty string.
  std::string (*take)(CommandLine& line, std::string_view value);
};

std::string TakeOutputDir(CommandLine& line, std::string_view value) {
  // --output-dir= or an empty next argument leads here. It is refused because an empty output_dir
  // already means the current directory.
  if (value.empty()) return "the output directory is an empty name";
  line.options.output_dir = value;
  return {};
}

std::string TakeConsole(CommandLine& line, std::string_view value) {
  if (value == "auto") {
    line.options.console = ConsoleText::kAuto;
  } else if (value == "sjis") {
    line.options.console = ConsoleText::kSjis;
  } else if (value == "utf-8") {
    line.options.console = ConsoleText::kUtf8;
  } else {
    return "--console takes auto, sjis or utf-8, not \"" + std::string(value) + "\"";
  }
  return {};
}

constexpr unsigned kMaxJobs = 256;

std::string TakeJobs(CommandLine& line, std::string_view value) {
  unsigned jobs = 0;
  // from_chars takes no leading blank or sign and stops at the first character that is no digit,
  // so "4x" fails the test of `end` and a number too large for unsigned fails by its error code.
  // Zero is refused because jobs == 0 is kept for a line without -j.
  const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), jobs);
  if (failed != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > kMaxJobs) {
    return "-j/--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not \"" + std::string(value) +
           "\"";
  }
  line.options.jobs = jobs;
  return {};
}

std::string TakeNoWait(CommandLine& line, std::string_view) {
  line.options.no_wait = true;
  return {};
}

std::string TakeStrict(CommandLine& line, std::string_view) {
  line.options.strict = true;
  return {};
}

std::string TakeHelp(CommandLine& line, std::string_view) {
  // The walk goes on after this, so an unknown option further along still turns the request for
  // help into a refusal.
  line.action = CommandAction::kHelp;
  return {};
}

// Help wins over the version wherever each stands.
std::string TakeVersion(CommandLine& line, std::string_view) {
  if (line.action != CommandAction::kHelp) line.action = CommandAction::kVersion;
  return {};
}

// The help lists the rows in this order. An empty value name is what makes a row a flag.
constexpr OptionRow kOptions[] = {
    {'o', "output-dir", "DIR", "write snx.pdb and c18.pdb into DIR (default: the current directory)", TakeOutputDir},
    {'\0', "no-wait", "", "end without waiting for a key after the run", TakeNoWait},
    {'\0', "strict", "",
     "fail the run (exit 1, both older databases kept) on any missing file, unknown name or damaged picture",
     TakeStrict},
    {'\0', "console", "MODE",
     "show the run's Japanese texts as auto (the default: UTF-8 on a terminal whose locale is UTF-8, else the "
     "Shift-JIS bytes), sjis or utf-8",
     TakeConsole},
    {'j', "jobs", "N",
     "convert N pictures at once (at most one per processor; default: one per processor, less two for the "
     "scripts where there are more than four; 1: one after the other, on no other thread); the output is the "
     "same for every N",
     TakeJobs},
    {'h', "help", "", "show this help and exit", TakeHelp},
    {'\0', "version", "", "show the version and exit", TakeVersion},
};

const OptionRow* FindLong(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    // Whole names only: --out does not find output-dir.
    if (row.long_name == name) return &row;
  }
  return nullptr;
}

const OptionRow* FindShort(char name) {
  for (const OptionRow& row : kOptions) {
    if (row.short_name != '\0' && row.short_name == name) return &row;
  }
  return nullptr;
}

// "-o/--output-dir" or "--strict". Built by appending: GCC 12 warns
// falsely (-Wrestrict) about chains of operator+ on short strings.
std::string Spelled(const OptionRow& row) {
  std::string text;
  if (row.short_name != '\0') text.append(1, '-').append(1, row.short_name).append(1, '/');
  return text.append("--").append(row.long_name);
}

// Walks the arguments, one at a time, through the table.
class Parser {
 public:
  Parser(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  CommandLine Parse() {
    bool options_ended = false;
    // next_ is a member because TakeValue also moves it, past a value that stands in the following
    // argument.
    for (next_ = 1; next_ < argc_ && line_.error.empty();) {
      const std::string_view argument = argv_[next_++];
      // An empty argument or a lone "-" is too short for an option and counts as the data root, as
      // does everything after "--".
      if (options_ended || argument.size() < 2 || argument[0] != '-') {
        if (!options_ended && argument == "/?") {
          line_.action = CommandAction::kHelp;  // the Windows spelling of --help
        } else {
          TakeRoot(argument);
        }
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument.starts_with("--")) {
        TakeLong(argument.substr(2));
      } else {
        TakeShorts(argument.substr(1));
      }
    }
    if (!line_.error.empty()) {
      line_.action = CommandAction::kRefuse;
    } else if (line_.action == CommandAction::kRun && !have_root_) {
      line_.action = CommandAction::kRefuse;
      line_.error = "no data root given";
    }
    return line_;
  }

 private:
  void TakeRoot(std::string_view argument) {
    // The flag, not an empty root string, tells whether a root was given, so an empty argument
    // counts as one too.
    if (have_root_) {
      line_.error = "one data root only: \"" + line_.options.root + "\", then \"" + std::string(argument) + "\"";
      return;
    }
    have_root_ = true;
    line_.options.root = argument;
  }

  // --name, --name=value, or --name value.
  void TakeLong(std::string_view text) {
    // Only the first '=' splits: --output-dir=a=b gives the value "a=b". Without one, `equals` is
    // npos and the name is the whole text.
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const OptionRow* row = FindLong(name);
    if (row == nullptr) {
      line_.error = "unknown option \"--" + std::string(name) + "\"";
    } else if (row->value.empty()) {
      // Even an empty value is too much for a flag: --strict= is refused.
      if (equals != std::string_view::npos) {
        line_.error = "option --" + std::string(name) + " takes no value";
      } else {
        line_.error = row->take(line_, {});
      }
    } else if (equals != std::string_view::npos) {
      line_.error = row->take(line_, text.substr(equals + 1));
    } else {
      TakeValue(*row);
    }
  }

  // -h, -oDIR, -o DIR, and flags run together (-ho DIR).
  void TakeShorts(std::string_view text) {
    for (size_t i = 0; i < text.size() && line_.error.empty(); ++i) {
      const OptionRow* row = FindShort(text[i]);
      if (row == nullptr) {
        line_.error.assign("unknown option \"-").append(1, text[i]).append(1, '"');
      } else if (row->value.empty()) {
        line_.error = row->take(line_, {});
      } else if (i + 1 < text.size()) {
        // The rest is the value as it stands: -oh names the directory "h", and -j=4 hands "=4" to
        // TakeJobs, which refuses it.
        line_.error = row->take(line_, text.substr(i + 1));
        return;
      } else {
        TakeValue(*row);
      }
    }
  }

  void TakeValue(const OptionRow& row) {
    if (next_ >= argc_) {
      line_.error = "option " + Spelled(row) + " needs a value (" + std::string(row.value) + ")";
      return;
    }
    // The next argument is the value whatever it looks like, so --output-dir --strict writes into
    // "--strict". Stepping next_ keeps Parse from reading it again.
    line_.error = row.take(line_, argv_[next_++]);
  }

  int argc_;
  const char* const* argv_;
  int next_ = 1;
  bool have_root_ = false;
  CommandLine line_;
};

// Appends `text` wrapped to lines of at most `width` columns, every line
// after the first indented by `indent` blanks.
void AppendWrapped(std::string& out, std::string_view text, size_t column, size_t indent, size_t width) {
  while (!text.empty()) {
    size_t cut = text.size();
    if (column + cut > width) {
      // A blank right at the limit still serves, as it is not printed: from column 26 with width
      // 79, a blank at index 53 leaves 53 characters and fills the line. The subtraction is
      // unsigned, so neither column nor indent may exceed width.
      cut = text.rfind(' ', width - column);
      // A word too long for the line is not split but runs over the width to its next blank, or to
      // the end of the text.
      if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
      if (cut == std::string_view::npos) cut = text.size();
    }
    out.append(text.substr(0, cut));
    text.remove_prefix(cut);
    // The line end replaces this blank. Dropping it also keeps the loop moving when the cut is 0.
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty()) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    }
  }
  out += '\n';
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  // Only a line without arguments gets kUsage; options without a root, such as --strict alone, are
  // refused by the Parser.
  if (argc < 2) {
    CommandLine line;
    line.action = CommandAction::kUsage;
    return line;
  }
  return Parser(argc, argv).Parse();
}

std::string UsageLine() { return "usage: tarnpak [OPTIONS] DATA_ROOT (tarnpak --help lists the options)\n"; }

std::string HelpText() {
  constexpr size_t kHelpColumn = 26;
  constexpr size_t kWidth = 79;
  std::string text = "usage: tarnpak [OPTIONS] DATA_ROOT\n"
                     "\n"
                     "Converts the game data under DATA_ROOT (its snx and c18 folders) into the Palm\n"
                     "databases snx.pdb and c18.pdb.\n"
                     "\n"
                     "Options:\n";
  for (const OptionRow& row : kOptions) {
    std::string left = "  ";
    if (row.short_name != '\0') {
      left.append(1, '-').append(1, row.short_name).append(", ");
    } else {
      // As wide as "-o, ", so that the long names line up.
      left.append(4, ' ');
    }
    left.append("--").append(row.long_name);
    if (!row.value.empty()) left.append(1, ' ').append(row.value);
    // At least two blanks part the option from its text: "  -o, --output-dir DIR" has 22
    // characters and is filled up to 26. A longer one would start its text further right, with the
    // wrapped lines still at 26.
    left.resize(std::max(left.size() + 2, kHelpColumn), ' ');
    text += left;
    AppendWrapped(text, row.help, left.size(), kHelpColumn, kWidth);
  }
  // Parse handles "--" without a table row, so its help stands here, aligned by hand to
  // kHelpColumn.
  text += "  --                      end of the options: DATA_ROOT follows, even if it\n"
          "                          begins with '-'\n"
          "\n"
          "Exit codes: 0 the run completed and both databases were written; 1 the command\n"
          "line or DATA_ROOT was refused, the run failed, or --strict found a problem.\n";
  return text;
}

std::string VersionText() { return std::string("tarnpak ") + kVersion + "\n"; }

}  // namespace tarnpak
