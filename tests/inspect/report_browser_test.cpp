// The report of a generated sample tree in a real browser: headless chromium
// takes screenshots of the overview, a script page and the gallery (kept in
// the build folder), dumps the DOM of the pages it rendered, and walks every
// page of the site through a check page that lists missing images and broken
// links. The databases come from TARNPAK_INSPECT_WORK, the tree from
// TARNPAK_SAMPLE_TREE, the check page from TARNPAK_REPORT_CHECK_PAGE; the
// results go to TARNPAK_REPORT_ARTIFACTS. Chromium is found on PATH, or
// named by TARNPAK_CHROMIUM; without it the test is skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/database_file.h"
#include "inspect/output_script.h"
#include "inspect/report/html_text.h"
#include "inspect/report/report_model.h"
#include "inspect/report/report_site.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "support/fake_io.h"

extern char** environ;

namespace tarnpak::inspect {
namespace {

namespace fs = std::filesystem;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// TARNPAK_CHROMIUM, else the first of Debian's names found on PATH.
std::string FindChromium() {
  if (std::string named = Environment("TARNPAK_CHROMIUM"); !named.empty()) return named;
  std::stringstream path(Environment("PATH"));
  for (std::string dir; std::getline(path, dir, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const fs::path candidate = fs::path(dir) / name;
      if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  return {};
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string MakeHostDirectory(std::string_view path) {
  std::error_code error;
  fs::create_directories(ToHostPath(path), error);
  return error ? error.message() : std::string();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// One headless chromium run, started at once: its standard output goes to
// `output`, its standard error to logs/NAME.err of the artifacts.
class BrowserRun {
 public:
  BrowserRun(const std::string& chromium, const fs::path& artifacts, const std::string& name,
             std::vector<std::string> args, const fs::path& output)
      : output_(output), errors_(artifacts / "logs" / (name + ".err")) {
    const fs::path profile = artifacts / "profiles" / name;
    fs::remove_all(profile);
    fs::create_directories(profile);
    fs::create_directories(errors_.parent_path());
    fs::create_directories(output_.parent_path());
    std::vector<std::string> argv = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.string()};
    // The sandbox needs user namespaces that root is not given.
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    started_ = posix_spawn(&pid_, chromium.c_str(), &actions, nullptr, pointers.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }

  // Waits for the run; returns its standard output, or fails the test.
  std::string Finish() {
    EXPECT_TRUE(started_) << "chromium did not start";
    if (!started_) return {};
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "chromium ended with status " << status << ":\n"
                                                               << ReadText(errors_);
    return ReadText(output_);
  }

 private:
  fs::path output_;
  fs::path errors_;
  pid_t pid_ = -1;
  bool started_ = false;
};

class ReportBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = FindChromium();
    if (chromium_.empty()) GTEST_SKIP() << "no chromium on PATH (install Debian's chromium, or set TARNPAK_CHROMIUM)";
    work_ = Environment("TARNPAK_INSPECT_WORK");
    tree_ = Environment("TARNPAK_SAMPLE_TREE");
    artifacts_ = Environment("TARNPAK_REPORT_ARTIFACTS");
    check_page_ = Environment("TARNPAK_REPORT_CHECK_PAGE");
    ASSERT_FALSE(work_.empty() || tree_.empty() || artifacts_.empty() || check_page_.empty())
        << "TARNPAK_INSPECT_WORK, TARNPAK_SAMPLE_TREE, TARNPAK_REPORT_ARTIFACTS and TARNPAK_REPORT_CHECK_PAGE are "
           "set by CTest";
  }

  std::string chromium_;
  fs::path work_, tree_, artifacts_, check_page_;
};

std::string FileUrl(const fs::path& path) { return "file://" + fs::absolute(path).lexically_normal().string(); }

// What a DOM dump shows of a message: the page's text as the serializer
// writes it, which escapes only &, < and > in text.
std::string DumpedText(std::string_view stored) {
  std::string html;
  AppendMessageHtml(html, stored);
  for (const auto& [from, to] : {std::pair{"&quot;", "\""}, std::pair{"&#39;", "'"}}) {
    for (size_t at = html.find(from); at != std::string::npos; at = html.find(from, at)) html.replace(at, 6, to);
  }
  return html;
}

TEST_F(ReportBrowserTest, PagesRenderWithTheirScriptsMessagesAndImages) {
  const fs::path site = artifacts_ / "site";
  fs::remove_all(artifacts_);
  fs::create_directories(artifacts_ / "screenshots");
  HostFileSystem host;
  tarnpak::testing::RecordingConsole console;
  const std::string snx_path = (work_ / "snx.pdb").string(), c18_path = (work_ / "c18.pdb").string();
  ASSERT_EQ(RunReport({snx_path, c18_path, site.string(), tree_.string()}, host, console, MakeHostDirectory), 0)
      << console.err;
  fs::copy_file(check_page_, artifacts_ / "check.html");

  // Every browser at once, each with a profile of its own.
  std::vector<BrowserRun> shots;
  shots.reserve(3);
  for (const auto& [name, page] : {std::pair{"index", "index.html"}, std::pair{"script", "scripts/A_D10.html"},
                                   std::pair{"gallery", "gallery.html"}}) {
    const fs::path shot = artifacts_ / "screenshots" / (std::string(name) + ".png");
    shots.emplace_back(chromium_, artifacts_, std::string(name) + "-screenshot",
                       std::vector<std::string>{"--window-size=1280,900", "--hide-scrollbars",
                                                "--screenshot=" + shot.string(), FileUrl(site / page)},
                       artifacts_ / "logs" / (std::string(name) + "-screenshot.out"));
  }
  const auto dump = [&](const char* name, const fs::path& page, std::vector<std::string> extra = {},
                        const std::string& query = "") {
    extra.push_back("--dump-dom");
    extra.push_back(FileUrl(page) + query);
    return BrowserRun(chromium_, artifacts_, name, extra, artifacts_ / "dom" / (std::string(name) + ".html"));
  };
  BrowserRun index_run = dump("index", site / "index.html");
  BrowserRun script_run = dump("script", site / "scripts" / "A_D10.html");
  BrowserRun gallery_run = dump("gallery", site / "gallery.html");
  BrowserRun strings_run = dump("strings", site / "strings.html");
  BrowserRun search_run = dump("search", site / "strings.html", {}, "?q=a_d10");
  // The check page reads the pages in its frame, which file URLs allow only
  // with this switch; virtual time lets it finish before the dump.
  const std::vector<std::string> check_switches = {"--allow-file-access-from-files", "--virtual-time-budget=600000"};
  BrowserRun check_run = dump("check", artifacts_ / "check.html", check_switches);
  // The check page over a site with one fault of each kind: it finds them.
  const fs::path broken = artifacts_ / "broken";
  fs::create_directories(broken / "site");
  fs::copy_file(check_page_, broken / "check.html");
  std::ofstream(broken / "site" / "index.html")
      << "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"gone.css\"></head><body id=\"top\">"
         "<img src=\"gone.png\" alt=\"\"><a href=\"gone.html\">a</a><a href=\"#nowhere\">b</a>"
         "<a href=\"index.html#top\">c</a></body></html>\n";
  BrowserRun broken_run = dump("check-broken", broken / "check.html", check_switches);

  // The databases say what the pages must hold.
  DatabaseFile snx, c18;
  std::string error;
  ASSERT_TRUE(LoadDatabase(host, snx_path, snx, error)) << error;
  ASSERT_TRUE(LoadDatabase(host, c18_path, c18, error)) << error;
  ReportModel model;
  BuildReportModel(snx, c18, tree_.string(), host, model);

  const std::string index = index_run.Finish();
  EXPECT_NE(index.find("sound: no structural fault in either database"), std::string::npos) << index;
  for (const std::string& stem : model.script_stems) {
    EXPECT_NE(index.find("href=\"scripts/" + stem + ".html\""), std::string::npos) << stem;
  }

  const std::string script = script_run.Finish();
  OutputScriptReader reader(snx.database.records[0].data);
  OutputInstruction instruction;
  size_t instructions = 0, messages = 0;
  while (reader.Next(instruction)) {
    ++instructions;
    for (uint8_t i = 0; i < instruction.count; ++i) {
      const OutputOperand& operand = instruction.operands[i];
      std::vector<uint32_t> refs;
      if (operand.form == OperandForm::kMessage) refs.push_back(operand.value);
      if (operand.form == OperandForm::kMessageList) {
        for (size_t k = 0; k < ListSize(operand); ++k) refs.push_back(ListRef(operand, k));
      }
      for (const uint32_t ref : refs) {
        const std::string_view text = ResolveStringRef(model.snx, ref & ~kBracketFlag).text;
        if (text.empty()) continue;
        ++messages;
        EXPECT_NE(script.find(DumpedText(text)), std::string::npos) << DumpedText(text);
      }
    }
  }
  EXPECT_GT(messages, 0u);
  EXPECT_EQ(Count(script, "<tr id=\"o-"), instructions);

  const std::string gallery = gallery_run.Finish();
  for (const PictureView& picture : model.pictures) {
    const std::string image = "src=\"pictures/" + picture.stem + ".png\"";
    EXPECT_EQ(Count(gallery, image), picture.shown ? 2u : 0u) << picture.stem;
  }

  // The search ran: it counts the rows it shows.
  const std::string strings = strings_run.Finish();
  const std::string total = std::to_string(model.string_refs.size());
  EXPECT_NE(strings.find(">" + total + " of " + total + " strings</output>"), std::string::npos);
  EXPECT_EQ(Count(strings, "<tr class=\"s\""), model.string_refs.size());
  // Asked for a script's name, it shows the strings that script uses.
  size_t used = 0;
  for (const std::vector<ScriptUse>& users : model.string_users) {
    used += std::any_of(users.begin(), users.end(), [](const ScriptUse& use) { return use.script == 0; });
  }
  const std::string search = search_run.Finish();
  EXPECT_NE(search.find(">" + std::to_string(used) + " of " + total + " strings</output>"), std::string::npos);
  EXPECT_EQ(Count(search, "<tr class=\"s\"") - Count(search, "\" hidden=\"\">"), used);

  const std::string check = check_run.Finish();
  const size_t start = check.find("<pre id=\"result\">"), end = check.find("</pre>");
  ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << check;
  const std::string result = check.substr(start + 17, end - start - 17);
  EXPECT_TRUE(result.starts_with(FormatText("checked %zu pages, ", model.script_stems.size() + 3))) << result;

  const std::string broken_check = broken_run.Finish();
  for (const char* problem : {"no style sheet in index.html\n", "missing image in index.html: gone.png\n",
                              "broken link in index.html: index.html#nowhere\n", "cannot open gone.html\n",
                              "checked 1 pages, 3 links, 1 images</pre>"}) {
    EXPECT_NE(broken_check.find(problem), std::string::npos) << problem << "\nin:\n" << broken_check;
  }

  for (BrowserRun& shot : shots) shot.Finish();
  for (const char* name : {"index", "script", "gallery"}) {
    const std::string png = ReadText(artifacts_ / "screenshots" / (std::string(name) + ".png"));
    EXPECT_TRUE(png.size() > 10000 && png.starts_with("\x89PNG")) << name << ": " << png.size() << " bytes";
  }
}

}  // namespace
}  // namespace tarnpak::inspect
