/*
 * Gathers what the report's pages show from the two loaded databases. Strings and pictures are
 * collected first, which sizes the lists of users; then one walk over each script fills those
 * lists and the per-script facts. Each picture is decoded, sized and encoded as PNG, or keeps a
 * text that tells why not. The model points into the caller's DatabaseFile objects, so they must
 * outlive it.
 */
#include "inspect/report/report_model.h"

#include <algorithm>
#include <memory>

#include "catalogue/catalogue.h"
#include "inspect/output_script.h"
#include "inspect/picture.h"
#include "inspect/picture_export.h"
#include "inspect/picture_sizes.h"
#include "inspect/png_encoder.h"
#include "inspect/script_listing.h"
#include "inspect/structure_check.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

// Scripts are walked in record order, so the uses from one script arrive
// together: only the first of each is kept.
void AddUse(std::vector<ScriptUse>& uses, uint32_t script, uint32_t offset) {
  // Looking at the last entry is enough because of that order: script 5 using a string at 0x10 and
  // again at 0x40 leaves just {5, 0x10}.
  if (uses.empty() || uses.back().script != script) uses.push_back({script, offset});
}

void CollectPooledStrings(ReportModel& model) {
  for (uint32_t j = 0; j < model.snx.banks.size(); ++j) {
    // Bank 2 with start 0x0104 becomes 0x020104. The refs ascend as long as each bank's starts do,
    // which the binary search in FindPooledString depends on.
    for (const uint16_t start : model.snx.banks[j].starts) model.string_refs.push_back(j << 16 | start);
  }
  model.string_users.resize(model.string_refs.size());
}

void AddStringUse(ReportModel& model, uint32_t ref, uint32_t script, uint32_t offset) {
  // The flag bit is cleared first, so a flagged and a plain reference count as uses of the same
  // string. A reference that does not hit the start of a pooled string is dropped.
  const size_t at = FindPooledString(model, ref & ~kBracketFlag);
  if (at != SIZE_MAX) AddUse(model.string_users[at], script, offset);
}

void AddNameUse(ReportModel& model, const OutputOperand& operand, uint32_t script, uint32_t offset) {
  // Numbers start at 1, so 0 has to leave here before the subtraction below would wrap.
  if (operand.value == 0 || CatalogueNameOf(operand.form, operand.value).empty()) return;
  // Every restricted range is a leading run of the ImageCatalogue, so a
  // number counts records in each of them alike.
  const uint32_t record = operand.value - 1;
  if (operand.form == OperandForm::kScriptName) {
    // The catalogue may name more records than the database holds, so a valid name can still lie
    // outside the list.
    if (record < model.callers.size()) AddUse(model.callers[record], script, offset);
  } else if (record < model.picture_users.size()) {
    AddUse(model.picture_users[record], script, offset);
  }
}

void CollectUses(ReportModel& model, uint32_t script) {
  // Script records lie at the front of the database, so the script's index is also its record
  // index.
  const DatabaseRecord& record = model.snx.database->records[script];
  ScriptFacts& facts = model.script_facts[script];
  OutputScriptReader reader(record.data);
  OutputInstruction instruction;
  while (reader.Next(instruction)) {
    ++facts.instructions;
    // The flag covers the whole instruction, so its offset is noted once however many of its
    // operands name nothing.
    bool unknown = false;
    for (uint8_t i = 0; i < instruction.count; ++i) {
      const OutputOperand& operand = instruction.operands[i];
      if (operand.form == OperandForm::kMessage) {
        ++facts.messages;
        AddStringUse(model, operand.value, script, instruction.offset);
      } else if (operand.form == OperandForm::kMessageList) {
        // A list of three adds 3 to the messages even if entries repeat, while AddUse keeps one
        // use per string and script.
        facts.messages += static_cast<uint32_t>(ListSize(operand));
        for (size_t k = 0; k < ListSize(operand); ++k)
          AddStringUse(model, ListRef(operand, k), script, instruction.offset);
      } else if (IsCatalogueNumber(operand.form)) {
        // The lookup stops after the first number that names nothing, but AddNameUse still runs
        // for every operand.
        unknown = unknown || CatalogueNameOf(operand.form, operand.value).empty();
        AddNameUse(model, operand, script, instruction.offset);
      }
    }
    if (unknown) facts.unknown_names.push_back(instruction.offset);
  }
}

// The size the gallery shows a record at: from the data tree when its
// source reduces to exactly the packed pixels, else the usual size when it
// fits; a tree's size that does not fit is noted, not used.
void SizePicture(PictureView& view, uint32_t index, size_t packed, PictureSizer* tree, PictureSizer& usual) {
  if (tree != nullptr) {
    const PictureShape shape = tree->Shape(index, packed);
    view.has_source = shape.source_width > 0 || shape.source_height > 0;
    view.source_width = shape.source_width;
    view.source_height = shape.source_height;
    // A size taken from the tree is final; the usual size is tried only when this test fails.
    if (shape.source == SizeSource::kTree) {
      view.width = shape.width;
      view.height = shape.height;
      if (shape.Empty())
        view.problem = FormatText("it reduces to %d x %d: no pixels to show", shape.width, shape.height);
      return;
    }
    // The reason goes to source_note, not to problem, because the picture can still be shown at
    // its usual size.
    view.source_note = shape.problem;
  }
  const PictureShape shape = usual.Shape(index, packed);
  view.width = shape.width;
  view.height = shape.height;
  if (shape.source == SizeSource::kUnknown) view.problem = shape.problem;
  // This comes last so that it replaces the message above when a record is both unsized and empty.
  if (shape.Empty()) view.problem = "the record holds no pixels";
}

// Working storage kept across all pictures of one run, so the buffers need not be allocated for
// each record.
struct PictureWork {
  std::vector<uint8_t> packed = std::vector<uint8_t>(kMaxPackedBytes);
  std::vector<uint8_t> nibbles;
  std::unique_ptr<PictureSizer> tree;  // null without a tree
  PictureSizer usual;
};

// Each early return leaves shown false and problem set, and the gallery prints that text in place
// of the picture.
void ViewPicture(const DatabaseRecord& record, uint32_t index, PictureWork& work, PictureView& view) {
  std::vector<uint8_t>& packed = work.packed;
  view.record_bytes = static_cast<uint32_t>(record.data.size());
  if (!record.placed) {
    view.problem = "its offsets lie outside the file's data";
    return;
  }
  const PictureDecode decode = DecodePictureRecord(record.data, packed);
  if (decode.problem != nullptr) {
    view.problem = std::string("the record does not decode: ") + decode.problem;
    return;
  }
  SizePicture(view, index, decode.packed, work.tree.get(), work.usual);
  if (!view.problem.empty()) return;
  // The buffer is larger than most uses need and may hold bytes of an earlier picture, so only the
  // first decode.packed bytes are passed on.
  UnpackNibbles(std::span<const uint8_t>(packed).first(decode.packed), view.width, view.height, work.nibbles);
  view.problem = EncodeNibblePng(work.nibbles, view.width, view.height, view.group == PictureGroup::kMasked, view.png);
  // EncodeNibblePng returns an empty text on success, so shown is true exactly when png is usable.
  view.shown = view.problem.empty();
}

void CollectPictures(ReportModel& model, FileSystem& fs) {
  const auto& records = model.c18_file->database.records;
  model.pictures.resize(records.size());
  model.picture_users.resize(records.size());
  PictureWork work;
  // Without a data tree the pointer stays null, and SizePicture goes straight to the usual size.
  if (!model.tree.empty()) work.tree = std::make_unique<PictureSizer>(SizingOptions{model.tree, 0, {}}, &fs);
  for (uint32_t k = 0; k < records.size(); ++k) {
    PictureView& view = model.pictures[k];
    view.stem = PictureStem(k);
    view.group = GroupOfPicture(k);
    ViewPicture(records[k], k, work, view);
  }
}

}  // namespace

std::string ScriptStem(uint32_t index) {
  const std::string_view name = ScriptName(index);
  return name.empty() ? FormatText("record_%u", index) : std::string(name);
}

PictureGroup GroupOfPicture(uint32_t index) {
  // Masked is tested first, so a masked picture within the S range counts as masked.
  if (IsMaskedPicture(index)) return PictureGroup::kMasked;
  return index < SGroupImageRange().size() ? PictureGroup::kSGroup : PictureGroup::kPlain;
}

const char* GroupText(PictureGroup group) {
  switch (group) {
    case PictureGroup::kMasked: return "masked";
    case PictureGroup::kSGroup: return "S group";
    case PictureGroup::kPlain: return "plain";
  }
  return "";
}

void BuildReportModel(const DatabaseFile& snx_file, const DatabaseFile& c18_file, std::string_view tree, FileSystem& fs,
                      ReportModel& model) {
  // Starting from an empty model matters because the steps below append to its lists.
  model = ReportModel{};
  model.snx_file = &snx_file;
  model.c18_file = &c18_file;
  model.tree = std::string(tree);
  // This has to come before the rest, which needs its script count and banks.
  IndexSnxDatabase(snx_file.database, model.snx);
  const uint32_t scripts = model.snx.script_count;
  for (uint32_t i = 0; i < scripts; ++i) model.script_stems.push_back(ScriptStem(i));
  model.callers.resize(scripts);
  model.script_facts.resize(scripts);
  CollectPooledStrings(model);
  CollectPictures(model, fs);
  // The walk writes into callers, string_users and picture_users by index, so all of them must
  // have their final size by now.
  for (uint32_t i = 0; i < scripts; ++i) CollectUses(model, i);
  CheckPair(fs, snx_file.path, c18_file.path, model.check);
}

size_t FindPooledString(const ReportModel& model, uint32_t ref) {
  const auto it = std::lower_bound(model.string_refs.begin(), model.string_refs.end(), ref);
  // lower_bound stops at the first ref not below the one sought: with 0x10 and 0x20 in the list,
  // 0x18 lands on 0x20. The equality test turns that into SIZE_MAX.
  return it != model.string_refs.end() && *it == ref ? static_cast<size_t>(it - model.string_refs.begin()) : SIZE_MAX;
}

}  // namespace tarnpak::inspect
