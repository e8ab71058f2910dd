/*
 * Runs the report command: loads both databases, builds the model, warns about pictures, creates
 * the folders and writes the site. Each stage needs the one before it, and a failure to load or to
 * create a folder ends the run before any page is written. SiteWriter instead counts a failed file
 * and carries on, so one run names all the files that failed; its counters decide the exit code.
 */
#include "inspect/report/report_site.h"

#include <span>
#include <string>

#include "inspect/database_file.h"
#include "inspect/report/report_model.h"
#include "inspect/report/report_pages.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

constexpr int kExitFault = 1;

// Writes the site's files, counting what could not be written.
class SiteWriter {
 public:
  SiteWriter(std::string_view dir, FileSystem& fs, Console& console) : dir_(dir), fs_(fs), console_(console) {}

  void Write(const std::string& name, std::span<const uint8_t> bytes) {
    const std::string path = dir_ + "\\" + name;
    // An empty reason means the write succeeded. WritePlain takes a list of pieces, here a list of
    // one.
    if (const std::string reason = fs_.WritePlain(path, {&bytes, 1}); !reason.empty()) {
      console_.Err("tarnpak-inspect: cannot write " + ToHostPath(path) + ": " + reason + "\n");
      ++failures_;
    } else {
      ++written_;
    }
  }
  void Write(const std::string& name, std::string_view text) {
    Write(name, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }

  int failures() const { return failures_; }
  int written() const { return written_; }

 private:
  std::string dir_;
  FileSystem& fs_;
  Console& console_;
  int failures_ = 0;
  int written_ = 0;
};

// False covers both a file that cannot be loaded and one of the wrong type; the message has been
// printed by then, so the caller only has to stop.
bool LoadKind(FileSystem& fs, Console& console, std::string_view path, const char* type, const char* what,
              DatabaseFile& file) {
  std::string error;
  if (!LoadDatabase(fs, path, file, error)) {
    console.Err("tarnpak-inspect: " + error + "\n");
    return false;
  }
  if (std::string_view(file.database.header.type) == type) return true;
  console.Err("tarnpak-inspect: " + ToHostPath(file.path) + ": the database's type is " +
              ShownCode(file.database.header.type) + ", not " + ShownCode(type) + " (" + what + ")\n");
  return false;
}

// The top folder comes first because the other two lie inside it. A null `make_directory` skips
// creation and counts as success, which leaves the folders to the caller.
bool MakeFolders(const ReportRequest& request, Console& console, MakeDirectory make_directory) {
  if (make_directory == nullptr) return true;
  const std::string top(request.out_dir);
  for (const std::string& dir : {top, top + "\\" + kScriptFolder, top + "\\" + kPictureFolder}) {
    if (const std::string reason = make_directory(dir); !reason.empty()) {
      console.Err("tarnpak-inspect: cannot create the directory " + ToHostPath(dir) + ": " + reason + "\n");
      return false;
    }
  }
  return true;
}

// One buffer serves all pages in turn. The builders append to it, so it must be cleared before
// each build and written before the next.
void WritePages(const ReportModel& model, SiteWriter& site) {
  std::string page;
  const auto write = [&](const std::string& name, auto build) {
    page.clear();
    build();
    site.Write(name, page);
  };
  write(kIndexPage, [&] { BuildIndexPage(model, page); });
  write(kGalleryPage, [&] { BuildGalleryPage(model, page); });
  write(kStringsPage, [&] { BuildStringsPage(model, page); });
  for (uint32_t i = 0; i < model.script_stems.size(); ++i) {
    write(std::string(kScriptFolder) + "\\" + model.script_stems[i] + ".html",
          [&] { BuildScriptPage(model, i, page); });
  }
  for (const PictureView& picture : model.pictures) {
    if (picture.shown) site.Write(std::string(kPictureFolder) + "\\" + picture.stem + ".png", picture.png);
  }
  site.Write(kStyleSheet, ReportStyleSheet());
  site.Write(kSearchScript, ReportSearchScript());
}

}  // namespace

int RunReport(const ReportRequest& request, FileSystem& fs, Console& console, MakeDirectory make_directory) {
  // An SnxDatabase points into the Database it indexes, so the loaded files are declared before
  // the model and outlive it.
  DatabaseFile snx, c18;
  if (!LoadKind(fs, console, request.snx_path, "aSNX", "scripts and strings", snx) ||
      !LoadKind(fs, console, request.c18_path, "aC18", "pictures", c18)) {
    return kExitFault;
  }
  ReportModel model;
  BuildReportModel(snx, c18, request.tree, fs, model);
  // These are warnings: they leave the exit code alone, and the pages are still written.
  for (const PictureView& picture : model.pictures) {
    if (!picture.shown) {
      console.Err("tarnpak-inspect: " + ToHostPath(c18.path) + ": picture " + picture.stem +
                  " is not shown: " + picture.problem + "\n");
    }
    if (!request.tree.empty() && !picture.source_note.empty()) {
      console.Err("tarnpak-inspect: picture " + picture.stem + ": source size: " + picture.source_note + "\n");
    }
  }
  if (!MakeFolders(request, console, make_directory)) return kExitFault;
  SiteWriter site(request.out_dir, fs, console);
  WritePages(model, site);
  const std::string where = ToHostPath(std::string(request.out_dir) + "\\" + kIndexPage);
  if (site.failures() > 0) {
    // Failures plus successes give the files tried: 3 failed and 97 written reads `3 of 100`.
    console.Err(FormatText("tarnpak-inspect: the report is incomplete: %d of %d files could not be written\n",
                           site.failures(), site.failures() + site.written()));
    return kExitFault;
  }
  console.Out(FormatText("report of %u scripts, %zu strings and %zu pictures written: %s\n", model.snx.script_count,
                         model.string_refs.size(), model.pictures.size(), where.c_str()));
  return 0;
}

}  // namespace tarnpak::inspect
