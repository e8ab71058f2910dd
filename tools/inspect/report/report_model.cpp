#include "inspect/report/report_model.h"

#include <algorithm>

#include "catalogue/catalogue.h"
#include "image/decoded_image.h"
#include "image/reduced_size.h"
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
  if (uses.empty() || uses.back().script != script) uses.push_back({script, offset});
}

void CollectPooledStrings(ReportModel& model) {
  for (uint32_t j = 0; j < model.snx.banks.size(); ++j) {
    for (const uint16_t start : model.snx.banks[j].starts) model.string_refs.push_back(j << 16 | start);
  }
  model.string_users.resize(model.string_refs.size());
}

void AddStringUse(ReportModel& model, uint32_t ref, uint32_t script, uint32_t offset) {
  const size_t at = FindPooledString(model, ref & ~kBracketFlag);
  if (at != SIZE_MAX) AddUse(model.string_users[at], script, offset);
}

void AddNameUse(ReportModel& model, const OutputOperand& operand, uint32_t script, uint32_t offset) {
  if (operand.value == 0 || CatalogueNameOf(operand.form, operand.value).empty()) return;
  // Every restricted range is a leading run of the ImageCatalogue, so a
  // number counts records in each of them alike.
  const uint32_t record = operand.value - 1;
  if (operand.form == OperandForm::kScriptName) {
    if (record < model.callers.size()) AddUse(model.callers[record], script, offset);
  } else if (record < model.picture_users.size()) {
    AddUse(model.picture_users[record], script, offset);
  }
}

void CollectUses(ReportModel& model, uint32_t script) {
  const DatabaseRecord& record = model.snx.database->records[script];
  OutputScriptReader reader(record.data);
  OutputInstruction instruction;
  while (reader.Next(instruction)) {
    for (uint8_t i = 0; i < instruction.count; ++i) {
      const OutputOperand& operand = instruction.operands[i];
      if (operand.form == OperandForm::kMessage) {
        AddStringUse(model, operand.value, script, instruction.offset);
      } else if (operand.form == OperandForm::kMessageList) {
        for (size_t k = 0; k < ListSize(operand); ++k) AddStringUse(model, ListRef(operand, k), script, instruction.offset);
      } else if (IsCatalogueNumber(operand.form)) {
        AddNameUse(model, operand, script, instruction.offset);
      }
    }
  }
}

// The size the gallery shows a record at: from the data tree when its
// source reduces to exactly the packed pixels, else the usual size when it
// fits.
void SizePicture(PictureView& view, size_t packed) {
  if (view.has_source) {
    const ReducedSize reduced =
        ReduceSize(static_cast<int16_t>(view.source_width), static_cast<int16_t>(view.source_height));
    const int width = reduced.width, height = reduced.height;
    if (static_cast<size_t>(PackedLength(reduced.width, reduced.height)) == packed) {
      view.width = width;
      view.height = height;
      if (packed == 0) view.problem = FormatText("it reduces to %d x %d: no pixels to show", width, height);
      return;
    }
    view.source_note = FormatText("reduces to %d x %d, which does not fit the record's %zu packed bytes", width,
                                  height, packed);
  }
  PictureSizer usual;
  const PictureShape shape = usual.Shape(0, packed);
  view.width = shape.width;
  view.height = shape.height;
  if (shape.source == SizeSource::kUnknown) view.problem = shape.problem;
  if (shape.Empty()) view.problem = "the record holds no pixels";
}

void ViewPicture(const DatabaseRecord& record, std::vector<uint8_t>& packed, std::vector<uint8_t>& nibbles,
                 PictureView& view) {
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
  SizePicture(view, decode.packed);
  if (!view.problem.empty()) return;
  UnpackNibbles(std::span<const uint8_t>(packed).first(decode.packed), view.width, view.height, nibbles);
  view.problem = EncodeNibblePng(nibbles, view.width, view.height, view.group == PictureGroup::kMasked, view.png);
  view.shown = view.problem.empty();
}

void CollectPictures(ReportModel& model, FileSystem& fs) {
  const auto& records = model.c18_file->database.records;
  model.pictures.resize(records.size());
  model.picture_users.resize(records.size());
  std::vector<uint8_t> packed(kMaxPackedBytes);
  std::vector<uint8_t> nibbles;
  std::vector<uint8_t> file_buffer;
  for (uint32_t k = 0; k < records.size(); ++k) {
    PictureView& view = model.pictures[k];
    view.stem = PictureStem(k);
    view.group = GroupOfPicture(k);
    const std::string_view name = ImageName(k);
    if (!model.tree.empty() && !name.empty()) {
      view.source_note = ReadSourceSize(fs, model.tree, name, file_buffer, view.source_width, view.source_height);
      view.has_source = view.source_note.empty();
    }
    ViewPicture(records[k], packed, nibbles, view);
  }
}

}  // namespace

std::string ScriptStem(uint32_t index) {
  const std::string_view name = ScriptName(index);
  return name.empty() ? FormatText("record_%u", index) : std::string(name);
}

PictureGroup GroupOfPicture(uint32_t index) {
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

std::string ReadSourceSize(FileSystem& fs, std::string_view root, std::string_view name, std::vector<uint8_t>& buffer,
                           int& width, int& height) {
  const std::string path = std::string(root) + "\\c18\\" + std::string(name) + ".c18";
  buffer.resize(kFileBufferSize);
  const ReadResult read = fs.Read(path, buffer);
  if (!read.opened) return ToHostPath(path) + ": cannot open the file";
  if (read.length < 0) return ToHostPath(path) + ": the file could not be read";
  const size_t end = static_cast<size_t>(read.length);
  // Segments from the start-of-image marker on: each 0xFF, a marker byte
  // and, but for the markers that stand alone, a 16-bit length that counts
  // itself.
  size_t at = kC18HeaderSize;
  while (at + 4 <= end) {
    if (buffer[at] != 0xFF) return ToHostPath(path) + ": no frame header before the scan";
    const uint8_t marker = buffer[at + 1];
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const size_t length = size_t{buffer[at + 2]} << 8 | buffer[at + 3];
    if (marker == 0xC0 && length >= 7 && at + 9 <= end) {
      height = buffer[at + 5] << 8 | buffer[at + 6];
      width = buffer[at + 7] << 8 | buffer[at + 8];
      return {};
    }
    at += 2 + length;
  }
  return ToHostPath(path) + ": no frame header before the scan";
}

void BuildReportModel(const DatabaseFile& snx_file, const DatabaseFile& c18_file, std::string_view tree,
                      FileSystem& fs, ReportModel& model) {
  model = ReportModel{};
  model.snx_file = &snx_file;
  model.c18_file = &c18_file;
  model.tree = std::string(tree);
  IndexSnxDatabase(snx_file.database, model.snx);
  const uint32_t scripts = model.snx.script_count;
  for (uint32_t i = 0; i < scripts; ++i) model.script_stems.push_back(ScriptStem(i));
  model.callers.resize(scripts);
  CollectPooledStrings(model);
  CollectPictures(model, fs);
  for (uint32_t i = 0; i < scripts; ++i) CollectUses(model, i);
  CheckSnxDatabase(snx_file, model.faults);
  CheckC18Database(c18_file, model.faults);
}

size_t FindPooledString(const ReportModel& model, uint32_t ref) {
  const auto it = std::lower_bound(model.string_refs.begin(), model.string_refs.end(), ref);
  return it != model.string_refs.end() && *it == ref ? static_cast<size_t>(it - model.string_refs.begin()) : SIZE_MAX;
}

}  // namespace tarnpak::inspect
