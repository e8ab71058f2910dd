/*
 * Builds the HTML page of one script record: heading, facts, links to callers and pictures, and a
 * table with a row per instruction. BuildScriptPage runs the parts in page order, all appending to
 * one string. AppendListing decodes the record twice, first to learn where instructions start,
 * then to write rows through AppendInstruction and AppendOperand, which picks the output by
 * operand form. A ScriptContext carries the model, the start flags and the output along.
 * References that resolve become links or text; the rest become marked notes in the row.
 */
#include <algorithm>
#include <vector>

#include "inspect/output_script.h"
#include "inspect/report/html_text.h"
#include "inspect/report/report_pages.h"
#include "inspect/script_listing.h"
#include "platform/console.h"

namespace tarnpak::inspect {
namespace {

// Script pages sit one folder below the index, so links to shared pages climb one level.
constexpr char kRoot[] = "../";

// Holds references, so it must not outlive the locals of AppendListing. `starts` has one flag per
// byte of the record and is indexed by instruction offset.
struct ScriptContext {
  const ReportModel& model;
  uint32_t script;
  const std::vector<bool>& starts;
  std::string& out;
};

// `bracket_rule` says whether bit 23 of `ref` is shown as the bracket mark. The bit is cleared for
// lookups either way, while the number shown keeps it: 0x810010 is looked up as 0x010010, bank 1,
// offset 0x10.
void AppendRef(ScriptContext& c, uint32_t ref, bool bracket_rule) {
  const bool bracketed = bracket_rule && (ref & kBracketFlag) != 0;
  const uint32_t pooled = ref & ~kBracketFlag;
  const ResolvedRef resolved = ResolveStringRef(c.model.snx, pooled);
  if (resolved.status != RefStatus::kSound) {
    c.out += FormatText("<span class=\"fault\">0x%06x: ", ref);
    c.out += RefStatusText(resolved.status);
    c.out += "</span>";
    return;
  }
  // An empty message refers to some string's terminator, which the strings
  // page does not list.
  if (FindPooledString(c.model, pooled) != SIZE_MAX) {
    c.out += "<a class=\"ref\" href=\"../";
    c.out += kStringsPage;
    c.out += '#';
    c.out += StringAnchor(pooled);
    c.out += FormatText("\">0x%06x</a> ", ref);
  } else {
    c.out += FormatText("<span class=\"ref\">0x%06x</span> ", ref);
  }
  c.out += bracketed ? "<span class=\"msg bracketed\" lang=\"ja\" title=\"bracketed message\">"
                     : "<span class=\"msg\" lang=\"ja\">";
  if (resolved.text.empty()) {
    c.out += "<span class=\"none\">(empty)</span>";
  } else {
    AppendMessageHtml(c.out, resolved.text);
  }
  c.out += "</span>";
}

// Tokens 21 to 23 carry a two-byte value, high byte first, shown after a colon: the bytes 21, 1,
// 4, 0 give `21:260`. An empty span gives an empty expression.
void AppendExpression(std::string& out, std::span<const uint8_t> tokens) {
  out += "<span class=\"label\">expr</span> <code class=\"expr\">";
  // The final token 0 ends every Expression and is left out.
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (i > 0) out += ' ';
    const uint8_t token = tokens[i];
    out += FormatText("%u", token);
    // The size test keeps both value bytes inside the span; a token cut short is shown without a
    // value.
    if (token >= 21 && token <= 23 && i + 2 < tokens.size()) {
      out += FormatText(":%u", unsigned{tokens[i + 1]} << 8 | tokens[i + 2]);
      i += 2;
    }
  }
  out += "</code>";
}

// Links a target only when an instruction starts there, because only such rows have an anchor. The
// size is tested first to keep the index in range: in a 10-byte record, target 10 is already a
// fault.
void AppendJump(ScriptContext& c, uint32_t target) {
  if (target < c.starts.size() && c.starts[target]) {
    c.out += "<span class=\"label\">jump</span> <a class=\"jump\" href=\"#";
    c.out += InstructionAnchor(target);
    c.out += FormatText("\">\xE2\x86\x92 %04x</a>", target);
  } else {
    c.out += FormatText("<span class=\"fault\">jump 0x%04x: no instruction starts there</span>", target);
  }
}

const char* NameLabel(OperandForm form) {
  switch (form) {
    case OperandForm::kScriptName: return "script";
    case OperandForm::kImageName: return "picture";
    case OperandForm::kMaskImageName: return "masked picture";
    case OperandForm::kSGroupImageName: return "S-group picture";
    default: return "";
  }
}

// The link needs no folder because every script page is saved beside this one, as its stem plus
// `.html`.
void AppendScriptName(ScriptContext& c, uint32_t record) {
  const std::string& stem = c.model.script_stems[record];
  c.out += "<a class=\"name\" href=\"";
  AppendEscaped(c.out, stem);
  c.out += ".html\">";
  AppendEscaped(c.out, stem);
  c.out += "</a>";
}

void AppendPictureName(ScriptContext& c, uint32_t record) {
  const PictureView& picture = c.model.pictures[record];
  c.out += "<a class=\"name\" href=\"../";
  c.out += kGalleryPage;
  c.out += "#p-";
  AppendEscaped(c.out, picture.stem);
  c.out += "\">";
  // PNG files are written only for shown pictures, so the others get their name without an image.
  if (picture.shown) {
    c.out += "<img class=\"thumb\" src=\"../";
    c.out += kPictureFolder;
    c.out += '/';
    AppendEscaped(c.out, picture.stem);
    // A quarter of the size, rounded up so that a tiny picture keeps at least one pixel: a width
    // of 10 gives 3, a width of 1 gives 1.
    c.out +=
        FormatText(".png\" width=\"%d\" height=\"%d\" alt=\"\">", (picture.width + 3) / 4, (picture.height + 3) / 4);
  }
  AppendEscaped(c.out, picture.stem);
  c.out += "</a>";
}

// Sorts a number into four cases: zero, past the range of its form, named but without a record,
// and linkable. Only the last may index the stems or pictures. Number 5 means record 4.
void AppendName(ScriptContext& c, const OutputOperand& operand) {
  c.out += "<span class=\"label\">";
  c.out += NameLabel(operand.form);
  c.out += "</span> ";
  // Zero must leave before 1 is subtracted below, which would wrap to the largest uint32_t.
  if (operand.value == 0) {
    c.out += "<span class=\"unknown\">0: a name the catalogue lacks</span>";
    return;
  }
  const std::string_view name = CatalogueNameOf(operand.form, operand.value);
  const uint32_t record = operand.value - 1;
  const bool is_script = operand.form == OperandForm::kScriptName;
  const size_t records = is_script ? c.model.script_stems.size() : c.model.pictures.size();
  if (name.empty()) {
    c.out += FormatText("<span class=\"unknown\">%u: past the catalogue</span>", operand.value);
  } else if (record >= records) {
    c.out += FormatText("<span class=\"unknown\">%u ", operand.value);
    AppendEscaped(c.out, name);
    c.out += ": no record in the database</span>";
  } else if (is_script) {
    AppendScriptName(c, record);
  } else {
    AppendPictureName(c, record);
  }
}

void AppendOperand(ScriptContext& c, const OutputOperand& operand) {
  switch (operand.form) {
    case OperandForm::kByte: c.out += FormatText("<span class=\"label\">byte</span> %u", operand.value); return;
    case OperandForm::kWord: c.out += FormatText("<span class=\"label\">word</span> %u", operand.value); return;
    case OperandForm::kExpression: AppendExpression(c.out, operand.bytes); return;
    case OperandForm::kJumpTarget: AppendJump(c, operand.value); return;
    case OperandForm::kMessage: AppendRef(c, operand.value, true); return;
    // Entries are resolved like messages, but their bit 23 is not shown as a bracket mark.
    case OperandForm::kMessageList:
      c.out += "<ol class=\"choices\">";
      for (size_t i = 0; i < ListSize(operand); ++i) {
        c.out += "<li>";
        AppendRef(c, ListRef(operand, i), false);
        c.out += "</li>";
      }
      c.out += "</ol>";
      return;
    case OperandForm::kScriptName:
    case OperandForm::kImageName:
    case OperandForm::kMaskImageName:
    case OperandForm::kSGroupImageName: AppendName(c, operand); return;
    case OperandForm::kInlineText:
      c.out += "<span class=\"label\">text</span> <q class=\"inline\">";
      AppendTextHtml(c.out, {reinterpret_cast<const char*>(operand.bytes.data()), operand.bytes.size()});
      c.out += "</q>";
      return;
  }
}

// The row's id and the links to it both come from InstructionAnchor; changing one side alone would
// break jumps and the summary links.
void AppendInstruction(ScriptContext& c, const OutputInstruction& instruction, bool maybe_pad) {
  const std::string anchor = InstructionAnchor(instruction.offset);
  c.out += "<tr id=\"" + anchor + "\"";
  // Rows that name nothing stand out while the reader scrolls.
  const auto& unknown = c.model.script_facts[c.script].unknown_names;
  // The binary search needs unknown_names in ascending order of offset.
  if (std::binary_search(unknown.begin(), unknown.end(), instruction.offset)) c.out += " class=\"flag\"";
  c.out += "><td class=\"off\"><a href=\"#" + anchor + "\">";
  c.out +=
      FormatText("%04x</a></td><td class=\"op\">%u</td><td class=\"args\">", instruction.offset, instruction.opcode);
  for (uint8_t i = 0; i < instruction.count; ++i) {
    c.out +=
        instruction.operands[i].form == OperandForm::kMessageList ? "<div class=\"arg list\">" : "<div class=\"arg\">";
    AppendOperand(c, instruction.operands[i]);
    c.out += "</div>";
  }
  if (maybe_pad) c.out += "<div class=\"arg note\">or the pad byte</div>";
  c.out += "</td></tr>\n";
}

// Each picture link leads to the instruction that uses it, so a picture used three times here
// appears three times. The model keeps users by picture, hence the walk over all pictures with a
// filter on `script`.
void AppendNameSummary(std::string& out, const ReportModel& model, uint32_t script) {
  out += "<dl class=\"facts\"><dt>called from</dt><dd>";
  AppendUses(out, model, kRoot, model.callers[script], "");
  out += "</dd><dt>pictures</dt><dd>";
  bool any = false;
  for (uint32_t k = 0; k < model.pictures.size(); ++k) {
    for (const ScriptUse& use : model.picture_users[k]) {
      if (use.script != script) continue;
      out += any ? " " : "";
      any = true;
      out += "<a href=\"#" + InstructionAnchor(use.offset) + "\">";
      AppendEscaped(out, model.pictures[k].stem);
      out += "</a>";
    }
  }
  if (!any) out += "<span class=\"none\">none</span>";
  out += "</dd>";
  const auto& unknown = model.script_facts[script].unknown_names;
  if (!unknown.empty()) {
    out += "<dt>unknown names</dt><dd>";
    for (size_t i = 0; i < unknown.size(); ++i) {
      out += i > 0 ? " " : "";
      out += "<a class=\"unknown\" href=\"#" + InstructionAnchor(unknown[i]) + "\">";
      out += FormatText("%04x</a>", unknown[i]);
    }
    out += "</dd>";
  }
  out += "</dl>\n";
}

// Neighbours follow record order; the first script gets no previous link and the last no next
// link.
void AppendPager(std::string& out, const ReportModel& model, uint32_t script) {
  out += "<nav class=\"pager\">";
  if (script > 0) {
    out += "<a rel=\"prev\" href=\"";
    AppendEscaped(out, model.script_stems[script - 1]);
    out += ".html\">\xE2\x86\x90 ";
    AppendEscaped(out, model.script_stems[script - 1]);
    out += "</a>";
  }
  out += "<a href=\"../";
  out += kIndexPage;
  out += "#scripts\">all scripts</a>";
  if (script + 1 < model.script_stems.size()) {
    out += "<a rel=\"next\" href=\"";
    AppendEscaped(out, model.script_stems[script + 1]);
    out += ".html\">";
    AppendEscaped(out, model.script_stems[script + 1]);
    out += " \xE2\x86\x92</a>";
  }
  out += "</nav>\n";
}

void AppendListing(std::string& out, const ReportModel& model, uint32_t script) {
  const DatabaseRecord& record = model.snx.database->records[script];
  if (!record.placed) {
    out += "<p class=\"fault\">The record's offsets lie outside the file's data.</p>\n";
    return;
  }
  // Needs a full pass before the first row, because a jump may point forward to an instruction not
  // yet decoded.
  const std::vector<bool> starts = InstructionStarts(record.data);
  ScriptContext context{model, script, starts, out};
  out += "<table class=\"listing\">\n<thead><tr><th>offset</th><th>op</th><th>operands</th></tr></thead>\n<tbody>\n";
  OutputScriptReader reader(record.data);
  OutputInstruction instruction;
  while (reader.Next(instruction)) AppendInstruction(context, instruction, reader.MaybePad());
  // These tests belong after the loop: once Next returns false, Offset marks the byte where
  // decoding ended, which is read again for the row.
  if (reader.PadByte()) {
    out += FormatText("<tr class=\"pad\"><td class=\"off\">%04x</td><td class=\"op\"></td><td class=\"args\">"
                      "pad byte 0x%02x</td></tr>\n",
                      reader.Offset(), record.data[reader.Offset()]);
  }
  if (reader.Truncated()) {
    out += FormatText("<tr><td class=\"off\">%04x</td><td class=\"op\">%u</td><td class=\"args fault\">runs past the "
                      "end of the record (%zu bytes left)</td></tr>\n",
                      reader.Offset(), record.data[reader.Offset()], record.data.size() - reader.Offset());
  }
  out += "</tbody>\n</table>\n";
}

}  // namespace

// `script` counts from 0 and must index both script_stems and the database records. The heading
// shows `script + 1`, the number that operands use, so record 4 is headed script 5. Text is
// appended, so the caller supplies an empty string.
void BuildScriptPage(const ReportModel& model, uint32_t script, std::string& out) {
  const std::string& stem = model.script_stems[script];
  const DatabaseRecord& record = model.snx.database->records[script];
  BeginPage(out, stem, kRoot, "");
  out += FormatText("<h1><span class=\"number\">script %u</span> ", script + 1);
  AppendEscaped(out, stem);
  out += "</h1>\n";
  const ScriptFacts& facts = model.script_facts[script];
  out += FormatText("<p class=\"meta\">record %u \xC2\xB7 %s bytes \xC2\xB7 %s instructions \xC2\xB7 %s messages</p>\n",
                    script, Grouped(record.data.size()).c_str(), Grouped(facts.instructions).c_str(),
                    Grouped(facts.messages).c_str());
  AppendPager(out, model, script);
  AppendNameSummary(out, model, script);
  AppendListing(out, model, script);
  AppendPager(out, model, script);
  EndPage(out, kRoot, false);
}

}  // namespace tarnpak::inspect
