#include "inspect/command_line.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "catalogue/catalogue.h"
#include "inspect/database_file.h"
#include "inspect/info_listing.h"
#include "inspect/picture.h"
#include "inspect/picture_export.h"
#include "inspect/report/report_site.h"
#include "inspect/script_listing.h"
#include "inspect/structure_check.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

constexpr char kUsage[] =
    "usage: tarnpak-inspect [--raw] [--width N] COMMAND ARGUMENTS\n"
    "\n"
    "Looks inside the databases that tarnpak writes.\n"
    "\n"
    "commands:\n"
    "  info FILE.pdb            the header fields and the record list\n"
    "  scripts snx.pdb [NAME]   a listing of one script record, or of all of them\n"
    "  strings snx.pdb          every pooled string with its StringRef\n"
    "  pictures c18.pdb DIR [NAME]\n"
    "                           one PNG per picture record (or for NAME), as DIR/NAME.png\n"
    "  sheet c18.pdb OUT.png    every picture on one contact sheet, with its name\n"
    "  check snx.pdb c18.pdb    a structural check: one line per fault, exit code 1 on any\n"
    "  report snx.pdb c18.pdb DIR\n"
    "                           a browsable report (HTML pages) of both databases in DIR\n"
    "\n"
    "options:\n"
    "  --raw        show message text as its stored Shift-JIS bytes, not as UTF-8\n"
    "  --width N    the width of pictures that are not 160 x 120 (pictures, sheet);\n"
    "               records store no size, so without it such pictures are skipped\n"
    "  --tree DIR   the data tree that was converted: the true picture sizes (report)\n"
    "  --help       this text\n";

constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;

struct Arguments {
  TextMode mode = TextMode::kUtf8;
  int width = 0;
  std::string_view tree;
  bool help = false;
  std::vector<std::string_view> words;  // the command and its operands
};

int UsageError(Console& console, const std::string& problem) {
  console.Err("tarnpak-inspect: " + problem + "\n\n");
  console.Err(kUsage);
  return kExitUsage;
}

bool ParseWidth(std::string_view text, int& width) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
  return error == std::errc() && end == text.data() + text.size() && width > 0 && width <= 32768;
}

// Returns an empty string or the usage problem.
std::string ParseArguments(int argc, const char* const* argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      args.help = true;
    } else if (arg == "--raw") {
      args.mode = TextMode::kRaw;
    } else if (arg == "--width" || arg.starts_with("--width=")) {
      std::string_view value;
      if (arg == "--width") {
        if (i + 1 >= argc) return "--width needs a number";
        value = argv[++i];
      } else {
        value = arg.substr(8);
      }
      if (!ParseWidth(value, args.width)) return "--width needs a whole number of pixels from 1 to 32768";
    } else if (arg == "--tree") {
      if (i + 1 >= argc) return "--tree needs a directory";
      args.tree = argv[++i];
    } else if (arg.starts_with("--")) {
      return "unknown option " + std::string(arg);
    } else {
      args.words.push_back(arg);
    }
  }
  return {};
}

bool Load(FileSystem& fs, Console& console, std::string_view path, DatabaseFile& file) {
  std::string error;
  if (LoadDatabase(fs, path, file, error)) return true;
  console.Err("tarnpak-inspect: " + error + "\n");
  return false;
}

// Listings need sound offsets: a record whose bytes cannot be told is
// reported rather than guessed at.
bool RequireLayout(Console& console, const DatabaseFile& file) {
  if (file.database.layout_faults.empty()) return true;
  for (const std::string& fault : file.database.layout_faults) {
    console.Err("tarnpak-inspect: " + file.path + ": " + fault + "\n");
  }
  console.Err("tarnpak-inspect: " + file.path + ": the record list is malformed; 'info' and 'check' show more\n");
  return false;
}

// The commands that read one kind of database refuse the other kind, whose
// records would be read as the wrong thing.
bool RequireType(Console& console, const DatabaseFile& file, const char* type, const char* what) {
  if (std::string_view(file.database.header.type) == type) return true;
  console.Err("tarnpak-inspect: " + file.path + ": the database's type is " + ShownCode(file.database.header.type) +
              ", not " + ShownCode(type) + " (" + what + ")\n");
  return false;
}

bool LoadSnx(FileSystem& fs, Console& console, std::string_view path, DatabaseFile& file) {
  return Load(fs, console, path, file) && RequireType(console, file, "aSNX", "scripts and strings") &&
         RequireLayout(console, file);
}

bool LoadC18(FileSystem& fs, Console& console, std::string_view path, DatabaseFile& file) {
  return Load(fs, console, path, file) && RequireType(console, file, "aC18", "pictures") &&
         RequireLayout(console, file);
}

int RunInfo(const Arguments& args, FileSystem& fs, Console& console) {
  DatabaseFile file;
  if (!Load(fs, console, args.words[1], file)) return kExitFault;
  std::string out;
  ListInfo(file, out);
  console.Out(out);
  return file.database.layout_faults.empty() ? 0 : kExitFault;
}

int RunScripts(const Arguments& args, FileSystem& fs, Console& console) {
  DatabaseFile file;
  if (!LoadSnx(fs, console, args.words[1], file)) return kExitFault;
  SnxDatabase snx;
  IndexSnxDatabase(file.database, snx);
  uint32_t first = 0, last = snx.script_count;
  if (args.words.size() > 2) {
    const std::string_view name = args.words[2];
    const int number = FindInCatalogue(ScriptCatalogue(), name);
    if (number == 0) {
      console.Err("tarnpak-inspect: no script named " + std::string(name) + " in the catalogue\n");
      return kExitFault;
    }
    if (static_cast<uint32_t>(number) > snx.script_count) {
      console.Err(FormatText("tarnpak-inspect: %s: script %d (%s) has no record; the file holds %u scripts\n",
                             file.path.c_str(), number, std::string(name).c_str(), snx.script_count));
      return kExitFault;
    }
    first = static_cast<uint32_t>(number) - 1;
    last = first + 1;
  }
  std::string out;
  for (uint32_t i = first; i < last; ++i) {
    ListScript(snx, i, args.mode, out);
    console.Out(out);
    out.clear();
  }
  return 0;
}

int RunStrings(const Arguments& args, FileSystem& fs, Console& console) {
  DatabaseFile file;
  if (!LoadSnx(fs, console, args.words[1], file)) return kExitFault;
  SnxDatabase snx;
  IndexSnxDatabase(file.database, snx);
  std::string out;
  ListStrings(snx, args.mode, out);
  console.Out(out);
  return 0;
}

std::string CountsLine(const ExportCounts& counts) {
  std::string line;
  if (counts.skipped > 0) line += FormatText(", %u skipped", counts.skipped);
  if (counts.faults > 0) line += FormatText(", %u fault%s", counts.faults, counts.faults == 1 ? "" : "s");
  return line;
}

int RunPictures(const Arguments& args, FileSystem& fs, Console& console, MakeDirectory make_directory) {
  DatabaseFile file;
  if (!LoadC18(fs, console, args.words[1], file)) return kExitFault;
  uint32_t only = UINT32_MAX;
  if (args.words.size() > 3) {
    const std::string_view name = args.words[3];
    const int number = FindInCatalogue(ImageCatalogue(), name);
    if (number == 0) {
      console.Err("tarnpak-inspect: no picture named " + std::string(name) + " in the catalogue\n");
      return kExitFault;
    }
    if (static_cast<size_t>(number) > file.database.records.size()) {
      console.Err(FormatText("tarnpak-inspect: %s: picture %d (%s) has no record; the file holds %zu pictures\n",
                             file.path.c_str(), number, std::string(name).c_str(), file.database.records.size()));
      return kExitFault;
    }
    only = static_cast<uint32_t>(number) - 1;
  }
  const std::string_view dir = args.words[2];
  if (make_directory != nullptr) {
    if (const std::string reason = make_directory(dir); !reason.empty()) {
      console.Err("tarnpak-inspect: cannot create the directory " + std::string(dir) + ": " + reason + "\n");
      return kExitFault;
    }
  }
  const ExportCounts counts = ExportPictures(file, dir, args.width, only, fs, console);
  console.Out(FormatText("%u picture%s written to %s%s\n", counts.written, counts.written == 1 ? "" : "s",
                         std::string(dir).c_str(), CountsLine(counts).c_str()));
  return counts.faults == 0 ? 0 : kExitFault;
}

int RunSheet(const Arguments& args, FileSystem& fs, Console& console) {
  DatabaseFile file;
  if (!LoadC18(fs, console, args.words[1], file)) return kExitFault;
  const ExportCounts counts = ExportContactSheet(file, args.words[2], args.width, fs, console);
  console.Out(FormatText("%u picture%s on %s%s\n", counts.written, counts.written == 1 ? "" : "s",
                         std::string(args.words[2]).c_str(), CountsLine(counts).c_str()));
  return counts.faults == 0 ? 0 : kExitFault;
}

int RunCheck(const Arguments& args, FileSystem& fs, Console& console) {
  std::vector<std::string> faults;
  DatabaseFile snx, c18;
  std::string error;
  if (LoadDatabase(fs, args.words[1], snx, error)) {
    CheckSnxDatabase(snx, faults);
  } else {
    faults.push_back(error);
  }
  if (LoadDatabase(fs, args.words[2], c18, error)) {
    CheckC18Database(c18, faults);
  } else {
    faults.push_back(error);
  }
  std::string out;
  for (const std::string& fault : faults) out += fault + "\n";
  if (faults.empty()) {
    out += FormatText("sound: %s (%zu records), %s (%zu records)\n", snx.path.c_str(), snx.database.records.size(),
                      c18.path.c_str(), c18.database.records.size());
  } else {
    out += FormatText("%zu fault%s\n", faults.size(), faults.size() == 1 ? "" : "s");
  }
  console.Out(out);
  return faults.empty() ? 0 : kExitFault;
}

struct Command {
  std::string_view name;
  size_t min_operands;
  size_t max_operands;
};

constexpr Command kCommands[] = {
    {"info", 1, 1}, {"scripts", 1, 2}, {"strings", 1, 1}, {"pictures", 2, 3}, {"sheet", 2, 2}, {"check", 2, 2},
    {"report", 3, 3},
};

}  // namespace

int RunInspect(int argc, const char* const* argv, FileSystem& fs, Console& console, MakeDirectory make_directory) {
  Arguments args;
  if (const std::string problem = ParseArguments(argc, argv, args); !problem.empty()) {
    return UsageError(console, problem);
  }
  if (args.help) {
    console.Out(kUsage);
    return 0;
  }
  if (args.words.empty()) return UsageError(console, "no command given");
  const std::string_view name = args.words[0];
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (c.name == name) command = &c;
  }
  if (command == nullptr) return UsageError(console, "unknown command " + std::string(name));
  const size_t operands = args.words.size() - 1;
  if (operands < command->min_operands || operands > command->max_operands) {
    return UsageError(console, "wrong number of arguments for " + std::string(name));
  }
  if (name == "info") return RunInfo(args, fs, console);
  if (name == "scripts") return RunScripts(args, fs, console);
  if (name == "strings") return RunStrings(args, fs, console);
  if (name == "pictures") return RunPictures(args, fs, console, make_directory);
  if (name == "sheet") return RunSheet(args, fs, console);
  if (name == "report") {
    return RunReport({args.words[1], args.words[2], args.words[3], args.tree}, fs, console, make_directory);
  }
  return RunCheck(args, fs, console);
}

}  // namespace tarnpak::inspect
