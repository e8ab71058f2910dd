#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/report/report_model.h"

namespace tarnpak::inspect {

// The site's layout, relative to its folder: every page links only to
// these, so that it opens from the disk with no server.
inline constexpr char kIndexPage[] = "index.html";
inline constexpr char kGalleryPage[] = "gallery.html";
inline constexpr char kStringsPage[] = "strings.html";
inline constexpr char kStyleSheet[] = "style.css";
inline constexpr char kSearchScript[] = "search.js";
inline constexpr char kScriptFolder[] = "scripts";
inline constexpr char kPictureFolder[] = "pictures";

// The pages, each a whole HTML document appended to `out`. Script pages
// live in kScriptFolder, the rest at the top.
void BuildIndexPage(const ReportModel& model, std::string& out);
void BuildScriptPage(const ReportModel& model, uint32_t script, std::string& out);
void BuildGalleryPage(const ReportModel& model, std::string& out);
void BuildStringsPage(const ReportModel& model, std::string& out);

// The style sheet and the strings page's search, as files of the site.
std::string_view ReportStyleSheet();
std::string_view ReportSearchScript();

// Shared by the pages: the frame around a page's content, and links. `root`
// is the way from the page to the top folder: "" or "../".
void BeginPage(std::string& out, std::string_view title, std::string_view root, std::string_view current);
void EndPage(std::string& out, std::string_view root, bool with_search);
void AppendScriptLink(std::string& out, const ReportModel& model, std::string_view root, const ScriptUse& use);
// Links to the scripts of `uses`, after `label` (may be empty); a long list
// folds away behind its count.
void AppendUses(std::string& out, const ReportModel& model, std::string_view root, const std::vector<ScriptUse>& uses,
                std::string_view label);
// The anchor of the instruction at output offset `offset` of a script page.
std::string InstructionAnchor(uint32_t offset);
std::string StringAnchor(uint32_t ref);
// Decimal with thousands separated by commas.
std::string Grouped(uint64_t value);

}  // namespace tarnpak::inspect
