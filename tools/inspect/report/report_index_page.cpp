/*
 * Builds the report's front page: the check's verdict, record counts against the catalogues, the
 * string banks, an index of scripts and both database headers. BuildIndexPage calls one helper per
 * section in page order, and each helper appends a closed piece of HTML. They keep no state
 * between them and only read the model, so it must be fully built first, and the two database
 * files it points to must still be alive.
 */
#include "catalogue/catalogue.h"
#include "inspect/info_listing.h"
#include "inspect/report/html_text.h"
#include "inspect/report/report_pages.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

// Zero means that no date was set and is not converted. Any other value is shown both as a date
// and as the raw number, so the stored field can still be read exactly.
void AppendDate(std::string& out, uint32_t seconds) {
  if (seconds == 0) {
    out += "not set (0)";
  } else {
    out += PalmDate(seconds) + FormatText(" <span class=\"hex\">0x%08x</span>", seconds);
  }
}

// Both kinds of slash count, so out/a\b.pdb gives b.pdb. The result is a view into path and is
// valid only as long as that string; a path that ends in a slash gives an empty name.
std::string_view FileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void AppendCode(std::string& out, const char* code) {
  out += "<code>";
  AppendTextHtml(out, code);
  out += "</code>";
}

// One row of the header table: the field of both databases side by side.
template <typename Show>
void AppendHeaderRow(std::string& out, const char* field, const ReportModel& model, Show show) {
  out += "<tr><th>";
  out += field;
  out += "</th><td>";
  // show runs once for each database, in the order of the column headings that AppendHeaders
  // writes. It should only append the cell's content, since the cell tags are written here.
  show(out, model.snx_file->database.header);
  out += "</td><td>";
  show(out, model.c18_file->database.header);
  out += "</td></tr>\n";
}

void AppendHeaders(std::string& out, const ReportModel& model) {
  // These strings must outlive the views that FileNameOf takes of them for the column headings.
  const std::string snx_path = ToHostPath(model.snx_file->path), c18_path = ToHostPath(model.c18_file->path);
  out += "<section><h2>Headers</h2>\n<div class=\"wide\"><table class=\"fields\">\n<thead><tr><th>field</th><th>";
  AppendEscaped(out, FileNameOf(snx_path));
  out += "</th><th>";
  AppendEscaped(out, FileNameOf(c18_path));
  out += "</th></tr></thead>\n<tbody>\n<tr><th>path</th><td><code>";
  AppendEscaped(out, snx_path);
  out += "</code></td><td><code>";
  AppendEscaped(out, c18_path);
  out += "</code></td></tr>\n";
  using H = DatabaseHeader;
  // The file size is not a header field, so it cannot go through AppendHeaderRow, which hands show
  // nothing but the header.
  out += "<tr><th>file size</th><td>" + Grouped(model.snx_file->database.file_size) + " bytes</td><td>" +
         Grouped(model.c18_file->database.file_size) + " bytes</td></tr>\n";
  AppendHeaderRow(out, "name", model, [](std::string& o, const H& h) {
    AppendCode(o, h.name);
    // The name is still shown when its field has no terminator, with a mark beside it.
    if (!h.name_terminated) o += " <span class=\"fault\">no terminator</span>";
  });
  AppendHeaderRow(out, "attributes", model,
                  [](std::string& o, const H& h) { o += FormatText("0x%04x", h.attributes); });
  AppendHeaderRow(out, "version", model, [](std::string& o, const H& h) { o += FormatText("%u", h.version); });
  AppendHeaderRow(out, "creationDate", model, [](std::string& o, const H& h) { AppendDate(o, h.creationDate); });
  AppendHeaderRow(out, "modificationDate", model,
                  [](std::string& o, const H& h) { AppendDate(o, h.modificationDate); });
  AppendHeaderRow(out, "lastBackupDate", model, [](std::string& o, const H& h) { AppendDate(o, h.lastBackupDate); });
  AppendHeaderRow(out, "modificationNumber", model,
                  [](std::string& o, const H& h) { o += FormatText("%u", h.modificationNumber); });
  AppendHeaderRow(out, "appInfoID", model, [](std::string& o, const H& h) { o += FormatText("%u", h.appInfoID); });
  AppendHeaderRow(out, "sortInfoID", model, [](std::string& o, const H& h) { o += FormatText("%u", h.sortInfoID); });
  AppendHeaderRow(out, "type", model, [](std::string& o, const H& h) { AppendCode(o, h.type); });
  AppendHeaderRow(out, "creator", model, [](std::string& o, const H& h) { AppendCode(o, h.creator); });
  AppendHeaderRow(out, "uniqueIDSeed", model,
                  [](std::string& o, const H& h) { o += FormatText("%u", h.uniqueIDSeed); });
  AppendHeaderRow(out, "nextRecordListID", model,
                  [](std::string& o, const H& h) { o += FormatText("%u", h.nextRecordListID); });
  AppendHeaderRow(out, "numRecords", model, [](std::string& o, const H& h) { o += FormatText("%u", h.numRecords); });
  out += "</tbody>\n</table></div>\n</section>\n";
}

// Compares the records present with the names known. For 400 names, 398 records give "2 names have
// no record" and 403 give "3 records past the catalogue".
void AppendCount(std::string& out, const char* what, size_t records, int names) {
  out += "<tr><th>";
  out += what;
  out += "</th><td>" + Grouped(records) + "</td><td>" + Grouped(static_cast<uint64_t>(names)) + "</td><td>";
  // The sizes are unsigned, so each subtraction below is done only in the branch where it cannot
  // wrap. The casts keep the comparison between values of one type and need names not to be
  // negative.
  if (records == static_cast<size_t>(names)) {
    out += "<span class=\"good\">complete</span>";
  } else if (records < static_cast<size_t>(names)) {
    out += FormatText("<span class=\"unknown\">%zu names have no record</span>", static_cast<size_t>(names) - records);
  } else {
    out += FormatText("<span class=\"unknown\">%zu records past the catalogue</span>",
                      records - static_cast<size_t>(names));
  }
  out += "</td></tr>\n";
}

void AppendCounts(std::string& out, const ReportModel& model) {
  out += "<section><h2>Records against the catalogues</h2>\n<div class=\"wide\"><table class=\"fields\">\n"
         "<thead><tr><th></th><th>records</th><th>catalogue</th><th></th></tr></thead>\n<tbody>\n";
  // Scripts are counted by script_count rather than by all records of their database, which holds
  // the string banks as well.
  AppendCount(out, "scripts", model.snx.script_count, kScriptCount);
  AppendCount(out, "pictures", model.pictures.size(), kImageCount);
  out += "</tbody>\n</table></div>\n</section>\n";
}

// The summary the converter prints after its bank layout, worked back from
// the banks: the total counts every pad byte but the last bank's.
void AppendBanks(std::string& out, const ReportModel& model) {
  const auto& banks = model.snx.banks;
  size_t total = 0;
  for (const StringBank& bank : banks) total += bank.data.size();
  // The empty test must come first, as back() needs an element. Two banks of 4096 and 1000 bytes,
  // the last one padded, give 5096 - 1 = 5095.
  if (!banks.empty() && banks.back().pad_byte) --total;
  out += "<section><h2>String banks</h2>\n";
  // The bank figure is the number of the last bank, not how many there are: three banks print 2.
  // With no banks the subtraction would wrap, so 0 is printed, the same as for a single bank.
  out += FormatText("<p><code>total:%zu count:%zu bank:%zu</code></p>\n", total, model.string_refs.size(),
                    banks.empty() ? size_t{0} : banks.size() - 1);
  out += "<div class=\"wide\"><table class=\"fields\">\n<thead><tr><th>bank</th><th>record</th><th>bytes</th>"
         "<th>strings</th></tr></thead>\n<tbody>\n";
  for (size_t j = 0; j < banks.size(); ++j) {
    // The bytes here include any pad byte, so this column can add up to one more than the total
    // above.
    out += FormatText("<tr><th>%zu</th><td>%u</td><td>%s</td><td>%s</td></tr>\n", j, banks[j].record,
                      Grouped(banks[j].data.size()).c_str(), Grouped(banks[j].starts.size()).c_str());
  }
  out += "</tbody>\n</table></div>\n</section>\n";
}

void AppendLines(std::string& out, const char* type, const std::vector<std::string>& lines) {
  // An empty list writes nothing at all, so callers need not test for one.
  if (lines.empty()) return;
  out += "<ul class=\"";
  out += type;
  out += "\">\n";
  for (const std::string& line : lines) {
    out += "<li>";
    AppendEscaped(out, line);
    out += "</li>\n";
  }
  out += "</ul>\n";
}

// The verdict of `check` on the pair, with its faults and warnings.
void AppendVerdict(std::string& out, const ReportModel& model) {
  const PairCheck& check = model.check;
  out += "<section><h2>Check</h2>\n";
  const size_t faults = check.faults.size(), warnings = check.warnings.size();
  // Only kSound gets the good style. Warnings do not change that; they are just counted behind the
  // verdict.
  if (check.verdict == CheckVerdict::kSound) {
    out += "<p class=\"verdict good\">sound: no structural fault in either database";
    if (warnings > 0) out += FormatText(", %zu warning%s", warnings, warnings == 1 ? "" : "s");
    out += "</p>\n";
  } else {
    out += "<p class=\"verdict bad\">";
    AppendEscaped(out, CheckVerdictText(check.verdict));
    // A verdict other than sound can come with no faults in the list, and then no count follows
    // it.
    if (faults > 0) out += FormatText(": %zu fault%s", faults, faults == 1 ? "" : "s");
    out += "</p>\n";
  }
  // The problem is a single text, wrapped in a list of one so that it looks like a fault. It comes
  // before the faults and is not part of their count.
  if (!check.problem.empty()) AppendLines(out, "faults", {check.problem});
  AppendLines(out, "faults", check.faults);
  AppendLines(out, "warnings", check.warnings);
  out += "</section>\n";
}

void AppendScriptIndex(std::string& out, const ReportModel& model) {
  out += "<section id=\"scripts\"><h2>Scripts</h2>\n<p class=\"legend\">Each with its number of messages; "
         "<span class=\"unknown\">marked</span>: instructions that name no script or picture.</p>\n"
         "<ol class=\"script-index\">\n";
  // script_stems and script_facts are both filled to script_count, so one index serves both.
  for (uint32_t i = 0; i < model.script_stems.size(); ++i) {
    out += "<li><a href=\"";
    out += kScriptFolder;
    out += '/';
    AppendEscaped(out, model.script_stems[i]);
    out += ".html\">";
    AppendEscaped(out, model.script_stems[i]);
    out += "</a> <span class=\"size\">" + Grouped(model.script_facts[i].messages) + "</span>";
    // This counts instructions, not operands: one instruction with two numbers that name nothing
    // adds 1. Scripts without any get no mark.
    if (const size_t unknown = model.script_facts[i].unknown_names.size(); unknown > 0) {
      out += FormatText(" <span class=\"unknown\" title=\"instructions naming nothing\">%zu</span>", unknown);
    }
    out += "</li>\n";
  }
  out += "</ol>\n</section>\n";
}

}  // namespace

void BuildIndexPage(const ReportModel& model, std::string& out) {
  BeginPage(out, "Overview", "", kIndexPage);
  out += "<h1>Conversion report</h1>\n<p class=\"meta\">";
  // Zero takes the plural too, as in "0 pictures".
  const auto plural = [](size_t n) { return n == 1 ? "" : "s"; };
  out += FormatText("%u script%s, %zu string bank%s, %zu picture%s.", model.snx.script_count,
                    plural(model.snx.script_count), model.snx.banks.size(), plural(model.snx.banks.size()),
                    model.pictures.size(), plural(model.pictures.size()));
  out += " <a href=\"";
  out += kGalleryPage;
  out += "\">Pictures</a> \xC2\xB7 <a href=\"";
  out += kStringsPage;
  out += "\">Strings</a></p>\n";
  // The first three sections share the panels element; the script index and the headers stand
  // below it at full width.
  out += "<div class=\"panels\">\n";
  AppendVerdict(out, model);
  AppendCounts(out, model);
  AppendBanks(out, model);
  out += "</div>\n";
  AppendScriptIndex(out, model);
  AppendHeaders(out, model);
  EndPage(out, "", false);
}

}  // namespace tarnpak::inspect
