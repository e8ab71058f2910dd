/*
 * Writes the HTML that the report's pages share: the opening and closing of a document, links into
 * script pages, lists of uses and grouped numbers. BeginPage leaves body and main open and EndPage
 * closes them, so a page appends its content between the two calls. Links are put together from a
 * root prefix, which lets the same code serve the top folder and the one below it.
 */
#include "inspect/report/html_text.h"
#include "inspect/report/report_pages.h"

#include "platform/console.h"
#include "platform/version.h"

namespace tarnpak::inspect {
namespace {

struct NavEntry {
  const char* page;
  const char* label;
};

// A list of exactly 12 uses still shows in full; a 13th makes AppendUses fold it.
constexpr size_t kUnfoldedUses = 12;

constexpr NavEntry kNav[] = {{kIndexPage, "Overview"}, {kGalleryPage, "Pictures"}, {kStringsPage, "Strings"}};

}  // namespace

void BeginPage(std::string& out, std::string_view title, std::string_view root, std::string_view current) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendEscaped(out, title);
  out += " \xC2\xB7 tarnpak report</title>\n<link rel=\"stylesheet\" href=\"";
  out += root;
  out += kStyleSheet;
  out += "\">\n</head>\n<body>\n<header class=\"bar\"><span class=\"brand\">tarnpak report</span><nav>";
  for (const NavEntry& entry : kNav) {
    out += "<a href=\"";
    out += root;
    out += entry.page;
    out += '"';
    // This compares text, not pointers, because current is a string_view; a page that matches no
    // entry gets no mark.
    if (current == entry.page) out += " aria-current=\"page\"";
    out += '>';
    out += entry.label;
    out += "</a>";
  }
  out += "</nav></header>\n<main>\n";
}

void EndPage(std::string& out, std::string_view root, bool with_search) {
  out += "</main>\n<footer>written by tarnpak-inspect ";
  AppendEscaped(out, kVersion);
  out += "</footer>\n";
  if (with_search) {
    out += "<script src=\"";
    out += root;
    out += kSearchScript;
    out += "\"></script>\n";
  }
  out += "</body>\n</html>\n";
}

std::string InstructionAnchor(uint32_t offset) { return FormatText("o-%04x", offset); }
// The bank sits above the low 16 bits, so bank 1 with start 0x0020 gives r-010020.
std::string StringAnchor(uint32_t ref) { return FormatText("r-%06x", ref); }

void AppendScriptLink(std::string& out, const ReportModel& model, std::string_view root, const ScriptUse& use) {
  const std::string& stem = model.script_stems[use.script];
  out += "<a href=\"";
  out += root;
  out += kScriptFolder;
  out += '/';
  AppendEscaped(out, stem);
  out += ".html#";
  out += InstructionAnchor(use.offset);
  out += "\">";
  AppendEscaped(out, stem);
  out += "</a>";
}

// The label is appended as it is, so it must already be valid HTML.
void AppendUses(std::string& out, const ReportModel& model, std::string_view root, const std::vector<ScriptUse>& uses,
                std::string_view label) {
  if (uses.empty()) {
    out += "<span class=\"none\">";
    out += label;
    out += label.empty() ? "no script</span>" : " no script</span>";
    return;
  }
  // A long list folds away behind its count; its links stay in the page.
  const bool fold = uses.size() > kUnfoldedUses;
  if (fold) {
    out += "<details class=\"uses\"><summary>";
    out += label;
    out += FormatText("%s%zu scripts</summary>", label.empty() ? "" : " ", uses.size());
  } else {
    out += "<span class=\"uses\">";
    out += label;
    if (!label.empty()) out += ' ';
  }
  for (size_t i = 0; i < uses.size(); ++i) {
    if (i > 0) out += ' ';
    AppendScriptLink(out, model, root, uses[i]);
  }
  // The closing tag has to follow the same test as the opening one above.
  out += fold ? "</details>" : "</span>";
}

std::string Grouped(uint64_t value) {
  const std::string digits = FormatText("%llu", static_cast<unsigned long long>(value));
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one at i = 1 and i
    // = 4, giving 1,234,567. Without i > 0, 123456 would begin with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace tarnpak::inspect
