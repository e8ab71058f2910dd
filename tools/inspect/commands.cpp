/*
 * Carries out each subcommand: it loads the databases, settles which records are meant and how
 * pictures are sized, calls the module that does the work, and turns the outcome into text and an
 * exit code. The helpers at the top print their own complaint and return false, so a command that
 * gets false just returns its code. They are joined with && or || so that the first failure stops
 * the rest. The order matters: kind and layout are checked before records are chosen, and exports
 * create their directory only after the choice has succeeded.
 */
#include "inspect/commands.h"

#include <cstdint>
#include <span>

#include "inspect/database_diff.h"
#include "inspect/database_file.h"
#include "inspect/info_listing.h"
#include "inspect/json_listing.h"
#include "inspect/picture_export.h"
#include "inspect/picture_sizes.h"
#include "inspect/record_choice.h"
#include "inspect/record_dump.h"
#include "inspect/report/report_site.h"
#include "inspect/script_listing.h"
#include "inspect/snx_database.h"
#include "inspect/structure_check.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

void Complain(Console& console, const std::string& problem) { console.Err("tarnpak-inspect: " + problem + "\n"); }

// Success means only that the database was loaded. Faults in its record list stay in
// layout_faults, and commands that use record bytes call RequireLayout as well.
bool Load(const CommandContext& context, std::string_view path, DatabaseFile& file) {
  std::string error;
  if (LoadDatabase(context.fs, path, file, error)) return true;
  Complain(context.console, error);
  return false;
}

// Listings need sound offsets: a record whose bytes cannot be told is
// reported rather than guessed at.
bool RequireLayout(Console& console, const DatabaseFile& file) {
  // Prints every fault, then one closing line that points to the commands which still work on such
  // a file.
  if (file.database.layout_faults.empty()) return true;
  for (const std::string& fault : file.database.layout_faults) Complain(console, file.shown_path + ": " + fault);
  Complain(console, file.shown_path + ": the record list is malformed; 'info' and 'check' show more");
  return false;
}

// The commands that read one kind of database refuse the other kind, whose
// records would be read as the wrong thing.
bool RequireKind(Console& console, const DatabaseFile& file, DatabaseKind kind) {
  if (KindOf(file.database) == kind) return true;
  const bool scripts = kind == DatabaseKind::kScripts;
  Complain(console, file.shown_path + ": the database's type is " + ShownCode(file.database.header.type) + ", not " +
                        (scripts ? "\"aSNX\" (scripts and strings)" : "\"aC18\" (pictures)"));
  return false;
}

// Kind goes first, so that a database of the wrong kind gets that one complaint and not a list of
// layout faults.
bool LoadKind(const CommandContext& context, std::string_view path, DatabaseKind kind, DatabaseFile& file) {
  return Load(context, path, file) && RequireKind(context.console, file, kind) && RequireLayout(context.console, file);
}

bool Choose(const CommandContext& context, const DatabaseFile& file, std::span<const std::string_view> choices,
            std::vector<uint32_t>& indexes) {
  const std::string problem = ChooseRecords(file.database, choices, indexes);
  if (problem.empty()) return true;
  Complain(context.console, file.shown_path + ": " + problem);
  return false;
}

bool MakeOutputDirectory(const CommandContext& context, std::string_view dir) {
  // Without a callback nothing is created and the export goes ahead with the directory as it is.
  if (context.make_directory == nullptr) return true;
  const std::string reason = context.make_directory(dir);
  if (reason.empty()) return true;
  Complain(context.console, "cannot create the directory " + ToHostPath(dir) + ": " + reason);
  return false;
}

// The sizing options against the picture database they apply to: --size
// names a record, and a tree must hold the catalogue's first picture.
bool MakeSizing(const CommandContext& context, const DatabaseFile& c18, SizingOptions& sizing) {
  const Arguments& args = context.args;
  sizing.tree = args.tree;
  sizing.width = args.width;
  for (const std::string& size : args.sizes) {
    // ValidSize has already accepted each string, so both separators exist and std::stoi gets 1 to
    // 32767. For "3=160x120", equals is 1 and x is 5, which gives "160" and "120". The search for
    // 'x' starts at the '=' so that an 'x' in a record name is passed over: "box=8x6" splits at
    // index 5.
    const size_t equals = size.rfind('=');
    const size_t x = size.find('x', equals);
    uint32_t index = 0;
    if (std::string problem = ChooseRecord(c18.database, std::string_view(size).substr(0, equals), index);
        !problem.empty()) {
      Complain(context.console, c18.shown_path + ": --size " + size + ": " + problem);
      return false;
    }
    // Keyed by index, so a record given once by number and once by name is one entry, and the
    // later size wins.
    sizing.given[index] = {std::stoi(size.substr(equals + 1, x - equals - 1)), std::stoi(size.substr(x + 1))};
  }
  if (!args.tree.empty()) {
    const std::string first = TreePicturePath(args.tree, ImageName(0));
    // The directory is tested before the picture, so that a mistyped path is told apart from a
    // directory that is no data tree.
    if (context.fs.KindOf(args.tree) != PathKind::kDirectory) {
      Complain(context.console, "--tree " + ToHostPath(args.tree) + ": no such directory");
      return false;
    }
    if (context.fs.KindOf(first) == PathKind::kMissing) {
      Complain(context.console,
               "--tree " + ToHostPath(args.tree) + ": not a data tree: " + ToHostPath(first) + " does not exist");
      return false;
    }
  }
  return true;
}

// Only a count of 1 goes without the "s": "0 records", "1 record", "2 records".
std::string Plural(size_t n, const char* word) { return FormatText("%zu %s%s", n, word, n == 1 ? "" : "s"); }

// ", 3 skipped, 1 fault" for what an export left out.
std::string LeftOut(const ExportCounts& counts) {
  // Zero counts are left out, so a complete export adds nothing to its closing line.
  std::string text;
  if (counts.empty > 0) text += FormatText(", %u empty", counts.empty);
  if (counts.skipped > 0) text += FormatText(", %u skipped", counts.skipped);
  if (counts.faults > 0) text += ", " + Plural(counts.faults, "fault");
  return text;
}

// `files`: the export writes one file per record, so a failure may come
// after some of them.
int ExportOutcome(const CommandContext& context, const ExportCounts& counts, const std::string& done, bool files) {
  // A failure replaces the closing line: `done` is dropped and the reason goes to the error
  // output.
  if (!counts.failure.empty()) {
    std::string line = counts.failure;
    if (files && counts.written > 0) line += FormatText(" (%u written before it)", counts.written);
    Complain(context.console, line);
    return kExitFault;
  }
  context.console.Out(done + LeftOut(counts) + "\n");
  // The closing line is printed even when something was left out; Complete() alone decides between
  // the two exit codes.
  return counts.Complete() ? kExitDone : kExitFault;
}

}  // namespace

// Takes either kind of database, and one with a malformed record list, since it is the command for
// looking at such a file. The listing is printed in full before layout faults turn the exit code
// into kExitFault.
int RunInfo(const CommandContext& context) {
  DatabaseFile file;
  if (!Load(context, context.args.words[1], file)) return kExitFault;
  SizingOptions sizing;
  const Arguments& args = context.args;
  if (KindOf(file.database) != DatabaseKind::kPictures) {
    // CheckOptions lets these options through because info takes them; whether they fit is known
    // only once the database has been loaded. ParseNumber accepts nothing below 1, so a width
    // above 0 is one that was given.
    if (!args.tree.empty() || args.width > 0 || !args.sizes.empty()) {
      Complain(context.console, file.shown_path + ": --tree, --size and --width apply to picture databases only");
      return kExitUsage;
    }
  } else if (!MakeSizing(context, file, sizing)) {
    return kExitFault;
  }
  // Built for script databases too, then with empty sizing, because both listings take a sizer.
  PictureSizer sizer(std::move(sizing), &context.fs);
  std::string out;
  if (args.json) {
    out = JsonText(InfoJson(file, sizer));
  } else {
    ListInfo(file, &sizer, out);
  }
  context.console.Out(out);
  return file.database.layout_faults.empty() ? kExitDone : kExitFault;
}

int RunScripts(const CommandContext& context) {
  DatabaseFile file;
  if (!LoadKind(context, context.args.words[1], DatabaseKind::kScripts, file)) return kExitFault;
  SnxDatabase snx;
  IndexSnxDatabase(file.database, snx);
  std::vector<uint32_t> indexes;
  const auto choices = std::span(context.args.words).subspan(2);
  // The default covers indexes 0 to script_count - 1 and not the whole record list, since a snx
  // database also holds records that are not scripts.
  if (choices.empty()) {
    for (uint32_t i = 0; i < snx.script_count; ++i) indexes.push_back(i);
  } else if (!Choose(context, file, choices, indexes)) {
    return kExitFault;
  }
  // All choices are checked before anything is printed, so one wrong record gives a complaint and
  // no partial listing. With a script_count of 40, index 39 is the last one accepted.
  for (const uint32_t index : indexes) {
    if (index >= snx.script_count) {
      Complain(context.console, FormatText("%s: record %u is %s, not a script", file.shown_path.c_str(), index,
                                           RecordLabel(file.database, index).c_str()));
      return kExitFault;
    }
  }
  // The JSON form is one document for all chosen scripts, so it cannot be written script by script
  // as the text is below.
  if (context.args.json) {
    context.console.Out(JsonText(ScriptsJson(file, snx, indexes)));
    return kExitDone;
  }
  std::string out;
  for (const uint32_t index : indexes) {
    ListScript(snx, index, context.args.mode, out);
    context.console.Out(out);
    // Emptied after each script, so the text of only one listing is held at a time.
    out.clear();
  }
  return kExitDone;
}

int RunStrings(const CommandContext& context) {
  DatabaseFile file;
  if (!LoadKind(context, context.args.words[1], DatabaseKind::kScripts, file)) return kExitFault;
  SnxDatabase snx;
  IndexSnxDatabase(file.database, snx);
  std::string out;
  // The text mode plays no part here: CheckOptions has refused --raw together with --json.
  if (context.args.json) {
    out = JsonText(StringsJson(file, snx));
  } else {
    ListStrings(snx, context.args.mode, out);
  }
  context.console.Out(out);
  return kExitDone;
}

// The prologue of both picture commands: their database (the second word),
// the records chosen by the words after the third, and how their sizes are
// found. False once a fault has been reported.
bool LoadPictureChoice(const CommandContext& context, DatabaseFile& file, std::vector<uint32_t>& indexes,
                       SizingOptions& sizing) {
  if (!LoadKind(context, context.args.words[1], DatabaseKind::kPictures, file)) return false;
  // Both commands need at least 2 operands, so there are at least three words and subspan(3) is
  // valid, though it may be empty. MakeSizing comes last because it resolves record names against
  // the loaded database.
  return Choose(context, file, std::span(context.args.words).subspan(3), indexes) && MakeSizing(context, file, sizing);
}

int RunPictures(const CommandContext& context) {
  DatabaseFile file;
  std::vector<uint32_t> indexes;
  SizingOptions sizing;
  if (!LoadPictureChoice(context, file, indexes, sizing)) return kExitFault;
  const std::string_view dir = context.args.words[2];
  // Comes after the choice and the sizing, so a mistyped record leaves no new directory behind.
  if (!MakeOutputDirectory(context, dir)) return kExitFault;
  PictureSizer sizer(std::move(sizing), &context.fs);
  const ExportCounts counts = ExportPictures(file, dir, indexes, sizer, context.fs, context.console);
  return ExportOutcome(context, counts, Plural(counts.written, "picture") + " written to " + ToHostPath(dir), true);
}

int RunSheet(const CommandContext& context) {
  DatabaseFile file;
  std::vector<uint32_t> indexes;
  SizingOptions sizing;
  if (!LoadPictureChoice(context, file, indexes, sizing)) return kExitFault;
  const std::string_view path = context.args.words[2];
  PictureSizer sizer(std::move(sizing), &context.fs);
  const ExportCounts counts = ExportContactSheet(file, path, indexes, sizer, context.fs, context.console);
  // Passes false because the pictures share one file: a count of pictures written before a failure
  // would mean nothing here. No directory is created for the sheet either.
  return ExportOutcome(context, counts, Plural(counts.written, "picture") + " on " + ToHostPath(path), false);
}

int RunCheck(const CommandContext& context) {
  PairCheck check;
  // CheckPair does its own loading, so a file that cannot be read arrives in check.problem and not
  // through Load. It is printed on the normal output with the findings.
  CheckPair(context.fs, context.args.words[1], context.args.words[2], check);
  const bool sound = check.verdict == CheckVerdict::kSound;
  if (context.args.json) {
    context.console.Out(JsonText(CheckJson(check)));
    return sound ? kExitDone : kExitFault;
  }
  std::string out;
  if (!check.problem.empty()) out += check.problem + "\n";
  for (const std::string& fault : check.faults) out += fault + "\n";
  for (const std::string& warning : check.warnings) out += "warning: " + warning + "\n";
  // A sound pair can still have warnings; they are listed and counted but leave the exit code at
  // kExitDone.
  if (sound) {
    out +=
        FormatText("sound: %s (%s), %s (%s)", check.snx.shown_path.c_str(), Plural(check.snx.records, "record").c_str(),
                   check.c18.shown_path.c_str(), Plural(check.c18.records, "record").c_str());
    if (!check.warnings.empty()) out += ", " + Plural(check.warnings.size(), "warning");
    out += "\n";
  } else if (check.problem.empty()) {
    out += Plural(check.faults.size(), "fault") + "\n";
  }
  context.console.Out(out);
  return sound ? kExitDone : kExitFault;
}

int RunDump(const CommandContext& context) {
  DatabaseFile file;
  // Either kind of database will do, as the bytes are shown without being interpreted, but the
  // record list must say where they lie.
  if (!Load(context, context.args.words[1], file) || !RequireLayout(context.console, file)) return kExitFault;
  std::vector<uint32_t> indexes;
  if (!Choose(context, file, std::span(context.args.words).subspan(2), indexes)) return kExitFault;
  std::string out;
  DumpRecords(file, indexes, out);
  context.console.Out(out);
  return kExitDone;
}

int RunExtract(const CommandContext& context) {
  DatabaseFile file;
  if (!Load(context, context.args.words[1], file) || !RequireLayout(context.console, file)) return kExitFault;
  std::vector<uint32_t> indexes;
  if (!Choose(context, file, std::span(context.args.words).subspan(3), indexes)) return kExitFault;
  const std::string_view dir = context.args.words[2];
  if (!MakeOutputDirectory(context, dir)) return kExitFault;
  ExportCounts counts;
  for (const uint32_t index : indexes) {
    // Paths are joined with a backslash here and go through ToHostPath only for messages.
    const std::string path = std::string(dir) + "\\" + RecordStem(file.database, index) + ".bin";
    const std::span<const uint8_t> region = file.database.records[index].data;
    // Replace takes a list of pieces to write; the record's bytes are passed as a list of one.
    if (std::string reason = context.fs.Replace(path, {&region, 1}); !reason.empty()) {
      counts.failure = "cannot write " + ToHostPath(path) + ": " + reason;
      // The first failure ends the export. Files already written stay, and ExportOutcome mentions
      // them: a failure on the third record adds "(2 written before it)".
      break;
    }
    ++counts.written;
  }
  return ExportOutcome(context, counts, Plural(counts.written, "record") + " written to " + ToHostPath(dir), true);
}

int RunDiff(const CommandContext& context) {
  DatabaseFile before, after;
  if (!Load(context, context.args.words[1], before) || !Load(context, context.args.words[2], after)) {
    // Trouble returns kExitUsage here, unlike in the other commands, because 1 already means that
    // the databases differ.
    return kExitUsage;
  }
  DatabaseDiff diff;
  if (const std::string problem = DiffDatabases(before, after, diff); !problem.empty()) {
    Complain(context.console, problem);
    return kExitUsage;
  }
  std::string out;
  for (const std::string& line : diff.lines) out += line + "\n";
  // The totals follow the detail lines only when there is a difference, so equal databases end
  // with "no differences".
  if (diff.Differ()) {
    out += FormatText("%zu changed, %zu added, %zu removed; strings: %zu added, %zu removed\n", diff.changed,
                      diff.added, diff.removed, diff.strings_added, diff.strings_removed);
  } else {
    out += "no differences\n";
  }
  context.console.Out(out);
  // kExitFault stands for "they differ" and not for a failure, which lets a script tell the three
  // results apart.
  return diff.Differ() ? kExitFault : kExitDone;
}

int RunReportCommand(const CommandContext& context) {
  const Arguments& args = context.args;
  // The tree is handed on as given, without passing through MakeSizing as it does for info,
  // pictures and sheet.
  return RunReport({args.words[1], args.words[2], args.words[3], args.tree}, context.fs, context.console,
                   context.make_directory);
}

}  // namespace tarnpak::inspect
