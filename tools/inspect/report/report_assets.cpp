/*
 * Supplies the style sheet and the search script of the HTML report, each compiled into the
 * program as one raw string literal and handed out as a view. Everything between the delimiters is
 * output as it stands, so the backslash in the script's split pattern is written once, and a C++
 * comment placed inside would become part of the text. A literal ends at its closing parenthesis,
 * delimiter word and quote, so that sequence must not occur within it. The class names and ids
 * used in both texts have to match the markup of the pages, because a mismatch raises no compile
 * error.
 */
#include "inspect/report/report_pages.h"

namespace tarnpak::inspect {
namespace {

// Plain CSS: system fonts, one column that narrows to a phone's width, and
// pictures scaled by whole factors with their pixels kept square.
constexpr char kStyle[] = R"css(:root {
  --ink: #1d2125; --muted: #5f6b76; --line: #d9dee3; --paper: #ffffff; --panel: #f4f6f8;
  --accent: #1f5f9e; --bad: #b3261e; --bad-bg: #fdecea; --good: #1e7b34; --warn-bg: #fff4d6; --warn: #8a5a00;
  color-scheme: light;
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body { margin: 0; background: var(--paper); color: var(--ink);
  font: 15px/1.5 system-ui, -apple-system, "Segoe UI", "Noto Sans", "Noto Sans CJK JP", sans-serif; }
:lang(ja) { font-family: "Noto Sans CJK JP", "Hiragino Sans", "Yu Gothic", "Meiryo", system-ui, sans-serif; }
a { color: var(--accent); text-decoration: none; }
a:hover, a:focus { text-decoration: underline; }
code, .off, .op, .ref, .hex, .expr { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace;
  font-size: 0.9em; }
.bar { position: sticky; top: 0; z-index: 2; display: flex; flex-wrap: wrap; gap: 0.25rem 1.5rem;
  align-items: baseline; padding: 0.6rem 1rem; background: #17324d; color: #fff; }
.bar .brand { font-weight: 600; letter-spacing: 0.02em; }
.bar nav { display: flex; gap: 1rem; }
.bar a { color: #cfe3f7; }
.bar a[aria-current="page"] { color: #fff; font-weight: 600; }
main { max-width: 72rem; margin: 0 auto; padding: 1rem; }
footer { max-width: 72rem; margin: 2rem auto 1rem; padding: 0 1rem; color: var(--muted); font-size: 0.85em; }
h1 { font-size: 1.6rem; margin: 0.5rem 0 0.25rem; }
h1 .number { color: var(--muted); font-weight: 400; font-size: 0.75em; margin-right: 0.3em; }
h2 { font-size: 1.15rem; margin: 1.75rem 0 0.5rem; border-bottom: 1px solid var(--line); padding-bottom: 0.2rem; }
.meta, .legend { color: var(--muted); margin: 0.25rem 0 0.75rem; }
.wide { overflow-x: auto; }
table { border-collapse: collapse; }
th, td { text-align: left; vertical-align: top; padding: 0.3rem 0.6rem; border-bottom: 1px solid var(--line); }
table.listing td { padding: 0.2rem 0.6rem; }
thead th { color: var(--muted); font-weight: 500; font-size: 0.85em; border-bottom: 2px solid var(--line); }
table.fields th { font-weight: 500; white-space: nowrap; }
.panels { display: grid; grid-template-columns: repeat(auto-fit, minmax(min(20rem, 100%), 1fr)); gap: 0 2rem;
  align-items: start; }
.good { color: var(--good); font-weight: 600; }
.verdict { font-size: 1.05rem; padding: 0.5rem 0.8rem; border-radius: 6px; display: inline-block; margin: 0; }
.verdict.good { background: #e7f5ea; }
.verdict.bad { background: var(--bad-bg); color: var(--bad); font-weight: 600; }
.faults { color: var(--bad); font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.85em; }
.warnings { color: var(--warn); font-size: 0.9em; }
.fault { color: var(--bad); background: var(--bad-bg); padding: 0 0.25em; border-radius: 3px; }
.unknown { color: var(--warn); background: var(--warn-bg); padding: 0 0.25em; border-radius: 3px;
  outline: 1px solid #e6c46a; }
.none { color: var(--muted); font-style: italic; }
.script-index { columns: 9rem auto; padding-left: 2.2rem; margin: 0; }
.script-index .size { color: var(--muted); font-size: 0.8em; }
.pager { display: flex; flex-wrap: wrap; gap: 0.5rem 1.25rem; margin: 0.5rem 0; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 0.2rem 1rem; margin: 0.5rem 0 1rem; }
dl.facts dt { color: var(--muted); }
dl.facts dd { margin: 0; }
.uses a { margin-right: 0.2em; }
table.listing { width: 100%; }
table.listing tr.flag { background: #fffaf0; box-shadow: inset 3px 0 #e6c46a; }
table.listing tr:target { background: #fff7c2; }
table.listing .off { color: var(--muted); white-space: nowrap; }
table.listing .off a { color: inherit; }
table.listing .op { color: var(--muted); text-align: right; white-space: nowrap; }
.arg { display: inline-block; margin-right: 1.1em; }
.arg.list { display: block; margin-right: 0; }
.label { color: var(--muted); font-size: 0.8em; text-transform: uppercase; letter-spacing: 0.04em; }
.ref { color: var(--muted); margin-right: 0.3em; }
.msg { white-space: pre-wrap; word-break: break-word; }
.msg.bracketed { background: #eaf2fb; border-left: 3px solid var(--accent); padding: 0.05rem 0.4rem; }
.msg.bracketed::before { content: "bracketed"; color: var(--accent); font-size: 0.7em; text-transform: uppercase;
  letter-spacing: 0.05em; margin-right: 0.5em; font-family: system-ui, sans-serif; }
ol.choices { margin: 0.1rem 0; padding-left: 1.6rem; }
.note { color: var(--muted); font-style: italic; }
img.thumb { vertical-align: middle; margin-right: 0.35em; border: 1px solid var(--line); image-rendering: pixelated; }
.gallery { display: grid; grid-template-columns: repeat(auto-fill, minmax(min(33rem, 100%), 1fr)); gap: 1rem; }
figure.pic { display: flex; flex-wrap: wrap; gap: 0.6rem 0.8rem; margin: 0; padding: 0.6rem;
  border: 1px solid var(--line); border-radius: 6px; background: var(--panel); min-width: 0; }
figure.pic:target { outline: 3px solid var(--accent); }
figure.pic .side { flex: 1 1 10rem; min-width: 0; }
figure.pic .missing { flex: 0 1 20rem; }
img.px { image-rendering: pixelated; image-rendering: crisp-edges; max-width: 100%; height: auto;
  border: 1px solid var(--line); background: #fff; }
img.px.checker { background-color: #fff;
  background-image: conic-gradient(#c9ced3 25%, #fff 0 50%, #c9ced3 0 75%, #fff 0);
  background-size: 16px 16px; }
.missing { padding: 2rem 1rem; background: var(--bad-bg); color: var(--bad); border-radius: 4px; }
figcaption { font-size: 0.9em; overflow-wrap: anywhere; }
figcaption .facts { margin-top: 0.3rem; }
figcaption .number { color: var(--muted); }
.nw { white-space: nowrap; }
.users { color: var(--muted); }
.search { position: sticky; top: 2.6rem; background: var(--paper); padding: 0.5rem 0; margin: 0; z-index: 1; }
.search input { font: inherit; padding: 0.35rem 0.6rem; width: min(28rem, 100%); border: 1px solid var(--line);
  border-radius: 4px; }
.search output { color: var(--muted); margin-left: 0.5rem; }
table.strings { width: 100%; }
table.strings tr.bank th { background: var(--panel); color: var(--ink); font-weight: 600; }
table.strings tr:target { background: #fff7c2; }
table.strings td.ref { white-space: nowrap; }
table.strings td.msg { width: 58%; }
table.strings td.users { font-size: 0.85em; }
details.uses summary { cursor: pointer; color: var(--accent); }
@media (max-width: 40rem) {
  body { font-size: 14px; }
  main { padding: 0.6rem; }
  table.listing thead { display: none; }
  table.listing tr { display: grid; grid-template-columns: auto 1fr; border-bottom: 1px solid var(--line);
    padding: 0.3rem 0; }
  table.listing td { border: 0; padding: 0 0.4rem; }
  table.listing td.op { text-align: left; }
  table.listing td.args { grid-column: 1 / -1; padding-left: 1.2rem; }
  table.strings thead { display: none; }
  table.strings tr.s { display: grid; grid-template-columns: auto 1fr; border-bottom: 1px solid var(--line);
    padding: 0.3rem 0; }
  table.strings tr.s td { border: 0; padding: 0 0.4rem; width: auto; }
  table.strings tr.s td.users { grid-column: 1 / -1; padding-left: 1.2rem; }
  table.strings tr.s[hidden] { display: none; }
  .gallery { grid-template-columns: 1fr; }
}
)css";

// The strings page's search: a row stays visible while its text, its
// StringRef or a script using it contains every word typed. The address
// may carry a first search (strings.html?q=WORDS). Without scripts the page
// is a plain table that the browser's own find searches.
constexpr char kSearch[] = R"js((function () {
  'use strict';
  var input = document.getElementById('filter');
  var shown = document.getElementById('shown');
  var rows = Array.prototype.slice.call(document.querySelectorAll('#string-table tr.s'));
  var texts = rows.map(function (row) { return row.textContent.toLowerCase(); });
  function update() {
    var words = input.value.toLowerCase().split(/\s+/).filter(Boolean);
    var count = 0;
    for (var i = 0; i < rows.length; i++) {
      var keep = words.every(function (word) { return texts[i].indexOf(word) >= 0; });
      rows[i].hidden = !keep;
      if (keep) count++;
    }
    shown.textContent = count + ' of ' + rows.length + ' strings';
  }
  var asked = new URLSearchParams(location.search).get('q');
  if (asked) input.value = asked;
  input.addEventListener('input', update);
  update();
})();
)js";

}  // namespace

// The view refers to static storage, so it stays valid for the whole run. Rule order matters: the
// narrow-screen block comes last so that its table and body rules override the earlier ones of
// equal weight. There, rows of the strings table become grids, which would defeat the hidden
// attribute, so the rule for tr.s[hidden] is what keeps filtered rows out of sight. Where
// image-rendering is set twice, a browser uses the last value it understands. The checker tile is
// 16px wide and split into quarters, giving squares of 8px.
std::string_view ReportStyleSheet() { return kStyle; }
// The script runs as soon as it loads, so the elements filter and shown and the table rows must
// exist by then. Row texts are read once, in lower case, and texts[i] belongs to rows[i], so rows
// added or changed later are not picked up. Typing "Foo  bar" gives the words foo and bar, which
// may occur anywhere in the row and in either order. Empty input gives no words, and every() is
// true for an empty list, so all rows show. The q parameter is filled in before the first update,
// which therefore already filters by it.
std::string_view ReportSearchScript() { return kSearch; }

}  // namespace tarnpak::inspect
