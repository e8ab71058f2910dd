// The report's pages over small databases: what each page shows, that every
// text is escaped, and that every link and image of the site resolves.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "inspect/database_file.h"
#include "inspect/report/html_text.h"
#include "inspect/report/report_model.h"
#include "inspect/report/report_pages.h"
#include "inspect/run_tool.h"

namespace tarnpak::inspect {
namespace {

using testing::Bytes;

// 郁未「あ」 in UTF-8: the pooled string 0x11 あ 0x1C with its phrases expanded.
constexpr char kPhrasedText[] = "\xE9\x83\x81\xE6\x9C\xAA\xE3\x80\x8C\xE3\x81\x82\xE3\x80\x8D";

// Keeps the fake disk with the databases loaded from it, so a test can add files and build the
// model again.
struct Loaded {
  tarnpak::testing::FakeFileSystem fs;
  DatabaseFile snx, c18;
  ReportModel model;

  Loaded(const Bytes& snx_bytes, const Bytes& c18_bytes, const char* tree = "") {
    fs.files["snx.pdb"] = snx_bytes;
    fs.files["c18.pdb"] = c18_bytes;
    std::string error;
    // A failed load is only recorded and the model is still built: GoogleTest's fatal ASSERT
    // macros return from the function, so a constructor cannot use them.
    EXPECT_TRUE(LoadDatabase(fs, "snx.pdb", snx, error)) << error;
    EXPECT_TRUE(LoadDatabase(fs, "c18.pdb", c18, error)) << error;
    BuildReportModel(snx, c18, tree, fs, model);
  }
};

std::string ScriptPage(const ReportModel& model, uint32_t script) {
  std::string page;
  BuildScriptPage(model, script, page);
  return page;
}

// Searches the whole page for each part, so neither the order of the parts nor how often one
// occurs is checked.
void ExpectHolds(const std::string& page, std::initializer_list<const char*> parts) {
  for (const char* part : parts) EXPECT_NE(page.find(part), std::string::npos) << part << "\nin:\n" << page;
}

TEST(ReportPagesTest, EscapesMarkupCharactersAndShowsTextAsUtf8) {
  std::string out;
  AppendEscaped(out, "<a href=\"x\">&'</a>");
  EXPECT_EQ(out, "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
  out.clear();
  // Phrases expand; a stored quote shows as itself, a backslash and a control
  // byte as escapes that tell them apart.
  AppendMessageHtml(out, "\x11\x82\xA0\x1C \"<\\\x01");
  // Byte 0x11 gives 郁未「, 0x82 0xA0 is あ in Shift_JIS and 0x1C gives 」. The stored backslash comes
  // out as two and byte 0x01 as the four characters \x01, so text that spells \x01 cannot be
  // mistaken for the byte.
  EXPECT_EQ(out, std::string(kPhrasedText) + " &quot;&lt;\\\\\\x01");
}

// A row's id is its instruction's offset in the record, in four hexadecimal digits: the jump to
// 0x2F links to o-002f, byte 47 and the last of the record's 48. References to strings take six
// digits, and 0x800000 shows the same A as 0x000000, but marked as bracketed.
TEST(ReportPagesTest, ScriptPageShowsEveryOperandFormReadably) {
  const Loaded loaded(testing::SampleSnx(), testing::SampleC18());
  const std::string page = ScriptPage(loaded.model, 0);
  ExpectHolds(
      page,
      {
          "<title>A_D10 \xC2\xB7 tarnpak report</title>",
          // Messages: resolved, linked to the strings page, the bracketed one marked.
          "<a class=\"ref\" href=\"../strings.html#r-000002\">0x000002</a> <span class=\"msg\" lang=\"ja\">",
          "0x800000</a> <span class=\"msg bracketed\" lang=\"ja\" title=\"bracketed message\">A</span>",
          // A choice list as a list, its strings never bracketed.
          "<ol class=\"choices\"><li><a class=\"ref\" href=\"../strings.html#r-000000\">0x000000</a> "
          "<span class=\"msg\" lang=\"ja\">A</span></li><li>",
          // The jump links to its target's row.
          "<a class=\"jump\" href=\"#o-002f\">\xE2\x86\x92 002f</a>",
          "<tr id=\"o-002f\">",
          // Names: pictures linked into the gallery, with a thumbnail.
          "<a class=\"name\" href=\"../gallery.html#p-CGFA02\"><img class=\"thumb\" src=\"../pictures/CGFA02.png\"",
          "<span class=\"label\">S-group picture</span> <a class=\"name\" href=\"../gallery.html#p-SG001\">",
          // Unknown and missing names are highlighted, never linked.
          "<span class=\"unknown\">0: a name the catalogue lacks</span>",
          "<tr id=\"o-002c\" class=\"flag\">",
          "<dt>unknown names</dt><dd><a class=\"unknown\" href=\"#o-002c\">002c</a></dd>",
          "record 0 \xC2\xB7 48 bytes \xC2\xB7 12 instructions \xC2\xB7 4 messages",
          "<span class=\"unknown\">128 INIT: no record in the database</span>",
          "<span class=\"unknown\">90 C_EM: no record in the database</span>",
          "<code class=\"expr\">21:43981 1</code>",
          "<q class=\"inline\">hi</q>",
          "<a rel=\"next\" href=\"A_D11.html\">A_D11 \xE2\x86\x92</a>",
      });
  EXPECT_NE(page.find(kPhrasedText), std::string::npos);
  // The empty message of the second script refers to a terminator: shown as
  // empty, with no link to a string the strings page does not list.
  ExpectHolds(ScriptPage(loaded.model, 1), {"<span class=\"ref\">0x000001</span> <span class=\"msg\" lang=\"ja\">"
                                            "<span class=\"none\">(empty)</span>",
                                            "pad byte 0x00"});
}

TEST(ReportPagesTest, HighlightsNumbersPastTheCatalogueAndJumpsToNoInstruction) {
  std::vector<Bytes> scripts = testing::SampleScripts();
  scripts[0][0x17] = 163;   // script number past the catalogue's 162
  // This byte belongs to the operand of the jump at 0x0012, whose target was 0x002F. An
  // instruction starts at 0x0004, so 0x0005 falls inside it.
  scripts[0][0x14] = 0x05;  // jump into an instruction
  const Loaded loaded(testing::MakeSnx(scripts, {testing::MakeBank(testing::SampleStrings())}), testing::SampleC18());
  ExpectHolds(ScriptPage(loaded.model, 0), {"<span class=\"unknown\">163: past the catalogue</span>",
                                            "<span class=\"fault\">jump 0x0005: no instruction starts there</span>"});
  std::string index;
  BuildIndexPage(loaded.model, index);
  ExpectHolds(index,
              {"<p class=\"verdict bad\">faulty: 2 faults</p>",
               "<li>snx.pdb: script record 0 (A_D10) at 0x0012: jump to 0x0005, where no instruction starts</li>",
               "catalogue number 163 is out of range"});
}

// The counts follow from the samples: 162 - 2 leaves 160 scripts and 416 - 44 leaves 372 pictures
// without a record. The date is 0xaf000000, or 2,936,012,800 seconds, counted from 1904-01-01.
TEST(ReportPagesTest, IndexShowsVerdictHeadersCountsAndBanks) {
  const Loaded loaded(testing::SampleSnx(), testing::SampleC18());
  std::string index;
  BuildIndexPage(loaded.model, index);
  ExpectHolds(
      index,
      {
          // The check's verdict: sound, though the pair holds only some of the names.
          "<p class=\"verdict good\">sound: no structural fault in either database, 2 warnings</p>",
          "<li>snx.pdb: the conversion is incomplete: 2 of the 162 scripts of the catalogue</li>",
          "<tr><th>scripts</th><td>2</td><td>162</td><td><span class=\"unknown\">160 names have no record</span>",
          "<tr><th>pictures</th><td>44</td><td>416</td><td><span class=\"unknown\">372 names have no record</span>",
          // As the converter printed it: 7 bytes of strings, the pad byte not counted.
          "<code>total:7 count:2 bank:0</code>",
          "<tr><th>type</th><td><code>aSNX</code></td><td><code>aC18</code></td></tr>",
          "<tr><th>creationDate</th><td>1997-01-13 15:06:40 <span class=\"hex\">0xaf000000</span>",
          "<li><a href=\"scripts/A_D10.html\">A_D10</a> <span class=\"size\">4</span> <span class=\"unknown\"",
          "<li><a href=\"scripts/A_D11.html\">A_D11</a>",
      });
}

// Each picture appears twice, at double size in the figure and at its own size in the caption: 160
// x 120 is drawn at 320 x 240 first. The number beside a name is the catalogue's, one more than
// the index in the model, so A is number 44 at index 43.
TEST(ReportPagesTest, GalleryShowsEachPictureScaledWithItsFactsAndUsers) {
  const Loaded loaded(testing::SampleSnx(), testing::SampleC18());
  std::string gallery;
  BuildGalleryPage(loaded.model, gallery);
  ExpectHolds(
      gallery,
      {
          // Masked pictures over the checkerboard, at twice and at their size.
          "<figure class=\"pic\" id=\"p-CGDP01\"><img class=\"px checker\" src=\"pictures/CGDP01.png\" width=\"320\" "
          "height=\"240\"",
          "<figcaption class=\"side\"><img class=\"px checker\" src=\"pictures/CGDP01.png\" width=\"160\" "
          "height=\"120\"",
          "<figure class=\"pic\" id=\"p-A\"><img class=\"px\" src=\"pictures/A.png\"",
          "<b>CGFA02</b> <span class=\"number\">3</span> masked \xC2\xB7 <span class=\"nw\">160 \xC3\x97 120</span> "
          "\xC2\xB7 ",
          "<b>SG001</b> <span class=\"number\">38</span> S group",
          "<b>A</b> <span class=\"number\">44</span> plain",
          "<span class=\"uses\">used by <a href=\"scripts/A_D10.html#o-001b\">A_D10</a></span>",
          "<span class=\"none\">used by no script</span>",
      });
  const std::vector<uint8_t>& png = loaded.model.pictures[0].png;
  // The size test comes first because it guards the indexing. It asks for more than the 8-byte PNG
  // signature, whose second to fourth bytes are these letters.
  EXPECT_TRUE(png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G');
}

// References are byte offsets into the bank. A and its terminator take bytes 0 and 1, so the
// second string starts at 2; its four bytes and terminator bring the total to 7, and the pad byte
// makes 8.
TEST(ReportPagesTest, StringsPageListsEveryPooledStringWithItsUsersAndASearch) {
  const Loaded loaded(testing::SampleSnx(), testing::SampleC18());
  std::string strings;
  BuildStringsPage(loaded.model, strings);
  ExpectHolds(
      strings,
      {
          "<tr class=\"bank\"><th colspan=\"3\">bank 0 \xC2\xB7 record 2 \xC2\xB7 8 bytes \xC2\xB7 2 strings</th></tr>",
          "<tr class=\"s\" id=\"r-000000\"><td class=\"ref\"><a href=\"#r-000000\">0x000000</a></td>"
          "<td class=\"msg\" lang=\"ja\">A</td><td class=\"users\"><span class=\"uses\"><a "
          "href=\"scripts/A_D10.html#o-0004\">A_D10</a></span></td></tr>",
          "<tr class=\"s\" id=\"r-000002\">",
          "<input id=\"filter\" type=\"search\"",
          "<script src=\"search.js\"></script>",
      });
  EXPECT_NE(strings.find(kPhrasedText), std::string::npos);
}

// A c18 file: the 20-byte header, then a start-of-image marker, one
// quantisation-table segment and the frame header of a W x H picture.
Bytes SourcePicture(int width, int height) {
  // Dimensions are stored high byte first: 690 is 0x02B2, so 0x02 and then 0xB2. The casts are
  // needed because a braced list does not accept a narrowing from a non-constant int.
  const auto high = [](int v) { return static_cast<uint8_t>(v >> 8); };
  const auto low = [](int v) { return static_cast<uint8_t>(v); };
  // A segment's length counts its own two bytes, so 0x0004 leaves two bytes of payload and 0x000B
  // reaches the end of the array. Height comes before width. No image data follows, so the size
  // has to be read from the frame header alone.
  Bytes file = {0xFF, 0xD8, 0xFF,         0xDB,        0x00,        0x04,       0x00, 0x00, 0xFF, 0xC0, 0x00,
                0x0B, 0x08, high(height), low(height), high(width), low(width), 0x01, 0x01, 0x11, 0x00};
  file.insert(file.begin(), 20, 0xFF);  // a 0xFF in the header is never read as a marker
  return file;
}

// A picture is reduced to a quarter each way, a 690-wide source being cut to 640 first, and two
// pixels pack into one byte. So 690 x 480 gives 160 x 120 and 9,600 bytes, 320 x 240 gives 80 x 60
// and 2,400, and 360 x 384 gives 90 x 96 and 4,320.
TEST(ReportPagesTest, TreeGivesSourceSizesAndSizesOddPictures) {
  // Picture 44 (A) holds 4,320 packed bytes: no 160 x 120 picture, but 690 x
  // 480 cropped to 640 is, and so is 360 x 384 (90 x 96).
  std::vector<Bytes> pictures = testing::SamplePictures();
  pictures[43] = testing::UniformRecord(0x12, 4320);
  const Bytes snx = testing::SampleSnx(), c18 = testing::MakeC18(pictures);
  {
    const Loaded without(snx, c18);
    // Without a tree nothing tells the size: 4,320 bytes are 8,640 pixels, which 96 x 90 would
    // fill as well as 90 x 96.
    EXPECT_FALSE(without.model.pictures[43].shown);
  }
  // Not const, unlike the other tests' objects: the source files join its disk after the first
  // model was built, and the model is then built again.
  Loaded loaded(snx, c18);
  loaded.fs.files["tree\\c18\\CGDP01.c18"] = SourcePicture(690, 480);
  loaded.fs.files["tree\\c18\\CGFA01.c18"] = SourcePicture(320, 240);  // 80 x 60: not this record's size
  loaded.fs.files["tree\\c18\\A.c18"] = SourcePicture(360, 384);
  // This second build has to replace the first result. If it appended, index 43 below would still
  // be the picture left unshown.
  BuildReportModel(loaded.snx, loaded.c18, "tree", loaded.fs, loaded.model);
  const std::vector<PictureView>& views = loaded.model.pictures;
  EXPECT_TRUE(views[0].has_source);
  EXPECT_EQ(views[0].source_width, 690);
  EXPECT_EQ(views[0].width, 160);
  EXPECT_TRUE(views[43].shown) << views[43].problem;
  EXPECT_EQ(views[43].width, 90);
  EXPECT_EQ(views[43].height, 96);
  std::string gallery;
  BuildGalleryPage(loaded.model, gallery);
  ExpectHolds(
      gallery,
      {
          "masked \xC2\xB7 <span class=\"nw\">160 \xC3\x97 120</span> \xC2\xB7 <span class=\"nw\">9,676 bytes</span> "
          "\xC2\xB7 <span class=\"nw\">source 690 \xC3\x97 480</span>",
          "source 320 \xC3\x97 240</span><div class=\"unknown\">source: tree/c18/CGFA01.c18 is 320 x 240, which "
          "reduces "
          "to 80 x 60 and packs to 2400 bytes, but the record holds 9600</div>",
          "<div class=\"unknown\">source: tree/c18/CGFA02.c18 does not exist</div>",
          "src=\"pictures/A.png\" width=\"180\" height=\"192\"",
      });
}

// --- The whole site, written through the command line. ---

// Values of `attribute="..."` in a page, references decoded.
std::vector<std::string> AttributeValues(const std::string& page, const std::string& attribute) {
  std::vector<std::string> values;
  // The leading space keeps a longer name with the same ending from matching, so `id` is not found
  // in `data-id`.
  const std::string key = " " + attribute + "=\"";
  for (size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    const size_t start = at + key.size();
    std::string value = page.substr(start, page.find('"', start) - start);
    for (size_t amp = value.find("&amp;"); amp != std::string::npos; amp = value.find("&amp;", amp + 1)) {
      // Removes `amp;` and leaves the ampersand. The search goes on after it, so a doubly escaped
      // ampersand loses one level, not both.
      value.erase(amp + 1, 4);
    }
    values.push_back(value);
  }
  return values;
}

// Resolves a relative link from the page at `page_path` (backslash form) to
// a file of the fake disk and the fragment after '#'.
std::string ResolveLink(const std::string& page_path, const std::string& link, std::string& fragment) {
  const size_t hash = link.find('#');
  fragment = hash == std::string::npos ? "" : link.substr(hash + 1);
  const std::string file = link.substr(0, hash);
  if (file.empty()) return page_path;
  std::vector<std::string> parts;
  for (size_t at = 0, next; at <= page_path.size(); at = next + 1) {
    // With no separator left, find returns npos, the largest size_t, and min turns it into the end
    // of the text. The last part is then taken, and the next `at` lies past the end and stops the
    // loop.
    next = std::min(page_path.find('\\', at), page_path.size());
    parts.push_back(page_path.substr(at, next - at));
  }
  parts.pop_back();  // the page's own name
  for (size_t at = 0, next; at <= file.size(); at = next + 1) {
    next = std::min(file.find('/', at), file.size());
    const std::string part = file.substr(at, next - at);
    // From out\scripts\A_D10.html, the link ../strings.html drops scripts and adds its own name,
    // giving out\strings.html. A link must not climb past the root, since pop_back needs a
    // non-empty vector.
    if (part == "..") {
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : "\\") + part;
  return path;
}

// Keeps the order in which `files` is walked; the site test compares the result with a list in
// path order.
std::vector<std::string> Pages(const tarnpak::testing::FakeFileSystem& fs) {
  std::vector<std::string> pages;
  for (const auto& [path, bytes] : fs.files) {
    if (path.starts_with("out\\") && path.ends_with(".html")) pages.push_back(path);
  }
  return pages;
}

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ReportSiteTest, WritesEveryPageAndEveryLinkAndImageResolves) {
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = testing::SampleSnx();
  run.fs.files["c18.pdb"] = testing::SampleC18();
  ASSERT_EQ(run.Run({"report", "snx.pdb", "c18.pdb", "out"}), 0) << run.console.err;
  EXPECT_EQ(run.console.out, "report of 2 scripts, 2 strings and 44 pictures written: out/index.html\n");
  const std::vector<std::string> pages = Pages(run.fs);
  EXPECT_EQ(pages, (std::vector<std::string>{"out\\gallery.html", "out\\index.html", "out\\scripts\\A_D10.html",
                                             "out\\scripts\\A_D11.html", "out\\strings.html"}));
  // Counted so that the loops cannot pass merely by finding no attribute at all.
  size_t links = 0;
  for (const std::string& page : pages) {
    const std::string html = Text(run.fs.files.at(page));
    for (const char* attribute : {"href", "src"}) {
      for (const std::string& link : AttributeValues(html, attribute)) {
        // A colon would mean a scheme such as https: or data:, while the site's own links are
        // relative paths.
        EXPECT_EQ(link.find(':'), std::string::npos) << page << ": " << link << " leaves the site";
        std::string fragment;
        const std::string target = ResolveLink(page, link, fragment);
        const auto found = run.fs.files.find(target);
        ASSERT_NE(found, run.fs.files.end()) << page << ": " << link << " (" << target << ")";
        if (!fragment.empty()) {
          const std::vector<std::string> ids = AttributeValues(Text(found->second), "id");
          EXPECT_NE(std::find(ids.begin(), ids.end(), fragment), ids.end()) << page << ": " << link;
        }
        ++links;
      }
    }
  }
  EXPECT_GT(links, 2 * 44u);  // the gallery alone shows every picture twice
  EXPECT_TRUE(run.fs.files.contains("out\\style.css"));
  // The script looks up the search box by its id, which has to match the `filter` input on the
  // strings page.
  EXPECT_NE(Text(run.fs.files.at("out\\search.js")).find("getElementById('filter')"), std::string::npos);
}

TEST(ReportSiteTest, EscapesEveryTextTakenFromTheDatabases) {
  const std::string markup = "<b>&\"'";
  std::vector<Bytes> scripts = testing::SampleScripts();
  scripts[0][0x29] = '<';  // the inline text "hi" becomes "<>"
  scripts[0][0x2A] = '>';
  // The markup replaces the second string and A stays first, so the strings still start at offsets
  // 0 and 2 and the script's references resolve.
  Bytes snx = testing::MakeSnx(scripts, {testing::MakeBank({"A", markup})});
  // Overwrites the first six characters of the name, and the index is expected to show the rest,
  // "RN snx File", after them. Nothing is inserted, so the record offsets stay valid.
  std::copy(markup.begin(), markup.end(), snx.begin());  // the header's name field
  testing::InspectRun run;
  run.fs.files["snx.pdb"] = snx;
  run.fs.files["c18.pdb"] = testing::SampleC18();
  ASSERT_EQ(run.Run({"report", "snx.pdb", "c18.pdb", "out"}), 0) << run.console.err;
  const std::string index = Text(run.fs.files.at("out\\index.html"));
  const std::string script = Text(run.fs.files.at("out\\scripts\\A_D10.html"));
  const std::string strings = Text(run.fs.files.at("out\\strings.html"));
  // The gallery is not searched, as its captions hold b tags of their own and would fail this
  // check on correct output.
  for (const std::string& page : {index, script, strings}) {
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<>"), std::string::npos) << page;
  }
  EXPECT_NE(index.find("<code>&lt;b&gt;&amp;&quot;&#39;RN snx File</code>"), std::string::npos) << index;
  EXPECT_NE(script.find("<q class=\"inline\">&lt;&gt;</q>"), std::string::npos);
  EXPECT_NE(script.find("<span class=\"msg\" lang=\"ja\">&lt;b&gt;&amp;&quot;&#39;</span>"), std::string::npos);
  EXPECT_NE(strings.find("<td class=\"msg\" lang=\"ja\">&lt;b&gt;&amp;&quot;&#39;</td>"), std::string::npos);
}

TEST(ReportSiteTest, ReportsAnEmptyOrDamagedPairRatherThanFailing) {
  Bytes damaged = testing::SampleSnx();
  // Record entries follow the 78-byte header, 8 bytes each, and begin with the record's offset in
  // big-endian order. Entry 1 is therefore at 78 + 8 = 86.
  testing::PutBig32(damaged, 78 + 8, 5000);  // script 1 starts past the end of the file
  for (const Bytes& snx : {testing::MakeSnx({}, {}), damaged}) {
    testing::InspectRun run;
    run.fs.files["snx.pdb"] = snx;
    run.fs.files["c18.pdb"] = testing::MakeC18({});
    // Faults in the databases are content for the report, so the exit code stays 0 and the verdict
    // on the index page carries them.
    ASSERT_EQ(run.Run({"report", "snx.pdb", "c18.pdb", "out"}), 0) << run.console.err;
    const std::string index = Text(run.fs.files.at("out\\index.html"));
    EXPECT_NE(index.find("<p class=\"verdict bad\">faulty"), std::string::npos) << index;
    EXPECT_TRUE(run.fs.files.contains("out\\gallery.html") && run.fs.files.contains("out\\strings.html"));
  }
}

// Exit code 1 is expected when the databases or the output fail, and 2 when the command line
// itself is refused.
TEST(ReportSiteTest, RefusesWhatItCannotReportAndNeverClaimsAnUnwrittenSite) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> args;
    const char* fail_replace_of;
    // Searched for within the error output, so a text may stop early, as the missing database's
    // does at "cannot open".
    const char* message;
  };
  const Case cases[] = {
      {"swapped pair",
       {"report", "c18.pdb", "snx.pdb", "out"},
       "",
       "tarnpak-inspect: c18.pdb: the database's type is \"aC18\", not \"aSNX\" (scripts and strings)\n"},
      {"missing database", {"report", "snx.pdb", "none.pdb", "out"}, "", "tarnpak-inspect: none.pdb: cannot open"},
      {"unwritable page",
       {"report", "snx.pdb", "c18.pdb", "out"},
       "out\\strings.html",
       "tarnpak-inspect: cannot write out/strings.html: No space left on device\n"},
      {"unwritable picture",
       {"report", "snx.pdb", "c18.pdb", "out"},
       "out\\pictures\\A.png",
       "tarnpak-inspect: cannot write out/pictures/A.png: No space left on device\n"},
  };
  for (const Case& c : cases) {
    testing::InspectRun run;
    run.fs.files["snx.pdb"] = testing::SampleSnx();
    run.fs.files["c18.pdb"] = testing::SampleC18();
    run.fs.fail_replace_of = c.fail_replace_of;
    EXPECT_EQ(run.Run(c.args), 1) << c.what;
    EXPECT_NE(run.console.err.find(c.message), std::string::npos) << c.what << ":\n" << run.console.err;
    // The line saying the report was written may appear only after all its files are, so even a
    // late failure has to leave this output empty.
    EXPECT_EQ(run.console.out, "") << c.what;
  }
  // No databases are put on this disk, yet 2 is expected rather than the 1 of a missing database:
  // the arguments have to be refused before any file is opened.
  testing::InspectRun run;
  EXPECT_EQ(run.Run({"report", "snx.pdb", "c18.pdb"}), 2);
  EXPECT_EQ(run.Run({"report", "snx.pdb", "c18.pdb", "out", "--tree"}), 2);
  EXPECT_NE(run.console.err.find("--tree needs a directory"), std::string::npos);
}

}  // namespace
}  // namespace tarnpak::inspect
