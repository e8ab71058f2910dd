/*
 * Builds the two pages that list the contents of the databases: every picture record as a figure,
 * and every pooled string as a table row. Both only read a finished ReportModel and rely on its
 * parallel lists, where one index picks an item and the scripts that use it. Each page lies in the
 * top folder, so the root passed to the shared helpers is empty.
 */
#include "catalogue/catalogue.h"
#include "inspect/report/html_text.h"
#include "inspect/report/report_pages.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

// The picture's file is found by its stem under kPictureFolder. AppendPicture calls this just for
// pictures with shown set, as the others have no PNG data.
void AppendPictureImage(std::string& out, const PictureView& picture, int scale, const char* what) {
  out += "<img class=\"px";
  if (picture.group == PictureGroup::kMasked) out += " checker";
  out += "\" src=\"";
  out += kPictureFolder;
  out += '/';
  AppendEscaped(out, picture.stem);
  // The browser does the scaling from one file: a 40 by 30 picture at scale 2 is given 80 by 60.
  out += FormatText(".png\" width=\"%d\" height=\"%d\" alt=\"", picture.width * scale, picture.height * scale);
  AppendEscaped(out, picture.stem);
  out += ' ';
  out += what;
  out += "\">";
}

void AppendFacts(std::string& out, const ReportModel& model, uint32_t k) {
  const PictureView& picture = model.pictures[k];
  // Numbers start at 1 here, as they do in the scripts' operands, where 0 names nothing; record 0
  // therefore reads as 1.
  out += FormatText("<span class=\"number\">%u</span> ", k + 1);
  out += GroupText(picture.group);
  // Sizes break across lines only between facts.
  if (picture.shown)
    out += FormatText(" \xC2\xB7 <span class=\"nw\">%d \xC3\x97 %d</span>", picture.width, picture.height);
  // This is the size of the stored record, so it appears even when the picture could not be
  // decoded.
  out += " \xC2\xB7 <span class=\"nw\">" + Grouped(picture.record_bytes) + " bytes</span>";
  if (picture.has_source) {
    out += FormatText(" \xC2\xB7 <span class=\"nw\">source %d \xC3\x97 %d</span>", picture.source_width,
                      picture.source_height);
  }
  if (!picture.source_note.empty()) {
    out += "<div class=\"unknown\">source: ";
    AppendEscaped(out, picture.source_note);
    out += "</div>";
  }
}

// The figure's id is the bare stem behind p-, so stems must differ for links to reach the right
// picture. Both branches leave the figcaption open, and the common tail closes it.
void AppendPicture(std::string& out, const ReportModel& model, uint32_t k) {
  const PictureView& picture = model.pictures[k];
  out += "<figure class=\"pic\" id=\"p-";
  AppendEscaped(out, picture.stem);
  out += "\">";
  // Twice the size on the left; on the right the caption, the picture at
  // its size at its top; everything stacked on a narrow screen.
  if (picture.shown) {
    AppendPictureImage(out, picture, 2, "at twice its size");
    out += "<figcaption class=\"side\">";
    AppendPictureImage(out, picture, 1, "at its size");
  } else {
    out += "<div class=\"missing\">";
    AppendEscaped(out, picture.problem);
    out += "</div><figcaption class=\"side\">";
  }
  out += "<div class=\"facts\"><b>";
  AppendEscaped(out, picture.stem);
  out += "</b> ";
  AppendFacts(out, model, k);
  out += "</div><div class=\"users\">";
  // picture_users has an entry for each picture record, so k needs no further check.
  AppendUses(out, model, "", model.picture_users[k], "used by");
  out += "</div></figcaption></figure>\n";
}

}  // namespace

void BuildGalleryPage(const ReportModel& model, std::string& out) {
  BeginPage(out, "Pictures", "", kGalleryPage);
  const size_t records = model.pictures.size();
  size_t shown = 0;
  for (const PictureView& picture : model.pictures) shown += picture.shown ? 1 : 0;
  out += "<h1>Pictures</h1>\n";
  // The record count comes from the database and kImageCount from the catalogue, so the two may
  // differ.
  out += FormatText("<p class=\"meta\">%zu records for the %d catalogue names; %zu shown", records, kImageCount, shown);
  if (!model.tree.empty()) {
    out += ", sizes read from the data tree <code>";
    AppendEscaped(out, ToHostPath(model.tree));
    out += "</code>";
  }
  out += ".</p>\n<p class=\"legend\">Each picture at twice and at its reduced size, in its 16 grey levels; the "
         "masked ones over a checkerboard where they are transparent.</p>\n<div class=\"gallery\">\n";
  for (uint32_t k = 0; k < records; ++k) AppendPicture(out, model, k);
  out += "</div>\n";
  EndPage(out, "", false);
}

void BuildStringsPage(const ReportModel& model, std::string& out) {
  BeginPage(out, "Strings", "", kStringsPage);
  out += "<h1>Strings</h1>\n";
  // The temporary strings behind c_str() live until the whole statement ends, which is long enough
  // for FormatText to read them.
  out += FormatText("<p class=\"meta\">%s pooled string%s in %zu string bank%s.</p>\n",
                    Grouped(model.string_refs.size()).c_str(), model.string_refs.size() == 1 ? "" : "s",
                    model.snx.banks.size(), model.snx.banks.size() == 1 ? "" : "s");
  out += "<p class=\"search\"><label for=\"filter\">Search</label> <input id=\"filter\" type=\"search\" "
         "autocomplete=\"off\" placeholder=\"text, StringRef or script\"> <output id=\"shown\" "
         "for=\"filter\"></output></p>\n";
  out += "<table class=\"strings\" id=\"string-table\">\n<thead><tr><th>StringRef</th><th>text</th><th>used by</th>"
         "</tr></thead>\n<tbody>\n";
  // No bank has this number, so the first string always opens a heading row.
  uint32_t bank = UINT32_MAX;
  for (size_t i = 0; i < model.string_refs.size(); ++i) {
    const uint32_t ref = model.string_refs[i];
    // string_refs runs bank by bank, so a changed bank number is enough to start a new group. A
    // bank without strings contributes no ref and gets no heading.
    if (RefBank(ref) != bank) {
      bank = RefBank(ref);
      const StringBank& b = model.snx.banks[bank];
      out += FormatText("<tr class=\"bank\"><th colspan=\"3\">bank %u \xC2\xB7 record %u \xC2\xB7 %s bytes \xC2\xB7 %s "
                        "strings</th></tr>\n",
                        bank, b.record, Grouped(b.data.size()).c_str(), Grouped(b.starts.size()).c_str());
    }
    // The row's id and the link in its first cell both come from StringAnchor, so each row links
    // to itself.
    out += "<tr class=\"s\" id=\"" + StringAnchor(ref) + "\"><td class=\"ref\">";
    out += FormatText("<a href=\"#%s\">0x%06x</a></td><td class=\"msg\" lang=\"ja\">", StringAnchor(ref).c_str(), ref);
    AppendMessageHtml(out, ResolveStringRef(model.snx, ref).text);
    out += "</td><td class=\"users\">";
    // string_users is parallel to string_refs, hence the same i. The column heading already says
    // what the links are, so the label is empty.
    AppendUses(out, model, "", model.string_users[i], "");
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  // The search script is loaded at the end of the body, when the filter field and the table
  // already exist.
  EndPage(out, "", true);
}

}  // namespace tarnpak::inspect
