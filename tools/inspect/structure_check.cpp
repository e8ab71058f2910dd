/*
 * Judges databases against the one shape the converter writes and turns each departure into a line
 * of text. CheckPair drives the whole: it loads both files, settles whether each is of the
 * expected kind, and only then lets CheckSnxDatabase and CheckC18Database look at headers, layout
 * and records. Those two share the header, layout and unique ID checks and differ in what they do
 * with record contents. Checking goes on after a fault, so one run reports as many as it can, all
 * into the caller's one list.
 */
#include "inspect/structure_check.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "inspect/output_script.h"
#include "inspect/picture.h"
#include "inspect/record_choice.h"
#include "inspect/script_listing.h"
#include "inspect/snx_database.h"
#include "pdb/palm_database.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

// Keeps references to the file's path and to the caller's list, so both must outlive the sink. The
// two database checks each build one as a local, which ends before its parameters do.
class FaultSink {
 public:
  FaultSink(const DatabaseFile& file, std::vector<std::string>& faults) : path_(file.shown_path), faults_(faults) {}
  void Add(const std::string& text) { faults_.push_back(path_ + ": " + text); }

 private:
  const std::string& path_;
  std::vector<std::string>& faults_;
};

void CheckNumber(FaultSink& sink, const char* field, uint32_t value, uint32_t expected) {
  if (value != expected) sink.Add(FormatText("header field %s is 0x%x, expected 0x%x", field, value, expected));
}

// strcmp reads up to a NUL, so the header's text fields must arrive terminated.
void CheckText(FaultSink& sink, const char* field, const char* value, const char* expected) {
  if (std::strcmp(value, expected) != 0) {
    sink.Add(
        FormatText("header field %s is %s, expected %s", field, ShownCode(value).c_str(), ShownCode(expected).c_str()));
  }
}

// Only the name and the type differ between the two databases. Both dates must equal one constant,
// so a file stamped with the time of its making is reported.
void CheckHeader(FaultSink& sink, const DatabaseHeader& h, const char* name, const char* type) {
  CheckText(sink, "name", h.name, name);
  CheckNumber(sink, "attributes", h.attributes, 0);
  CheckNumber(sink, "version", h.version, 0);
  CheckNumber(sink, "creationDate", h.creationDate, kFixedDate);
  CheckNumber(sink, "modificationDate", h.modificationDate, kFixedDate);
  CheckNumber(sink, "lastBackupDate", h.lastBackupDate, 0);
  CheckNumber(sink, "modificationNumber", h.modificationNumber, 0);
  CheckNumber(sink, "appInfoID", h.appInfoID, 0);
  CheckNumber(sink, "sortInfoID", h.sortInfoID, 0);
  CheckText(sink, "type", h.type, type);
  CheckText(sink, "creator", h.creator, kCreator);
  CheckNumber(sink, "uniqueIDSeed", h.uniqueIDSeed, 0);
  CheckNumber(sink, "nextRecordListID", h.nextRecordListID, 0);
}

// Offsets, the data area's start, even lengths and attributes: what every
// database of the converter shares.
void CheckLayout(FaultSink& sink, const Database& database) {
  // These were found before this function ran and gain only the path prefix here.
  for (const std::string& fault : database.layout_faults) sink.Add(fault);
  // A list_end of 94, for example, puts the start of the data area at 96.
  const uint32_t data_start = database.list_end + 2;  // the record list is followed by two zero bytes
  // Without a record there is no offset to compare, so the file size takes its place: nothing may
  // follow the two zero bytes.
  if (database.records.empty()) {
    if (database.file_size != data_start) {
      sink.Add(FormatText("a database without records is %u bytes long, this one %zu", data_start, database.file_size));
    }
  } else if (database.records[0].entry.localChunkID != data_start) {
    sink.Add(FormatText("record 0 starts at %u, but the data area starts at %u", database.records[0].entry.localChunkID,
                        data_start));
  }
  for (size_t i = 0; i < database.records.size(); ++i) {
    const DatabaseRecord& record = database.records[i];
    // The length of a record that is not placed says nothing, so it is passed over. The attributes
    // below come from the record list entry and are tested either way.
    if (record.placed && record.data.size() % 2 != 0) {
      sink.Add(FormatText("record %zu has the odd length %zu", i, record.data.size()));
    }
    if (record.entry.attributes != 0) {
      sink.Add(FormatText("record %zu has the attributes 0x%02x, expected 0", i, record.entry.attributes));
    }
  }
}

// The index is not tested here: callers must pass one below records.size().
void CheckUniqueId(FaultSink& sink, const Database& database, uint32_t index, uint32_t expected) {
  const uint32_t id = database.records[index].entry.uniqueID;
  if (id != expected) sink.Add(FormatText("record %u has the unique ID 0x%06x, expected 0x%06x", index, id, expected));
}

// The bracket flag is a fault only inside a message list; a single message may carry it. The
// reference is resolved in both cases, so one bad list entry can yield two faults.
void CheckRef(FaultSink& sink, const SnxDatabase& snx, const std::string& where, uint32_t ref, bool in_list) {
  if (in_list && (ref & kBracketFlag) != 0) {
    sink.Add(where + FormatText("StringRef 0x%06x of a message list carries the bracket flag", ref));
  }
  const ResolvedRef resolved = ResolveStringRef(snx, ref);
  if (resolved.status != RefStatus::kSound) {
    sink.Add(where + FormatText("StringRef 0x%06x %s", ref, RefStatusText(resolved.status)));
  }
}

void CheckOperand(FaultSink& sink, const SnxDatabase& snx, const std::string& where, const OutputOperand& operand,
                  const std::vector<bool>& starts) {
  switch (operand.form) {
    case OperandForm::kJumpTarget:
      // The size test must come first, since a target past the end would index outside the vector.
      // A target within the vector still fails when it lands in the middle of an instruction.
      if (operand.value >= starts.size() || !starts[operand.value]) {
        sink.Add(where + FormatText("jump to 0x%04x, where no instruction starts", operand.value));
      }
      return;
    case OperandForm::kMessage: CheckRef(sink, snx, where, operand.value, false); return;
    case OperandForm::kMessageList:
      for (size_t i = 0; i < ListSize(operand); ++i) CheckRef(sink, snx, where, ListRef(operand, i), true);
      return;
    // The four name forms share one test, and the form selects the catalogue range. With a range
    // of 5, the values 0 to 5 pass and 6 is reported.
    case OperandForm::kScriptName:
    case OperandForm::kImageName:
    case OperandForm::kMaskImageName:
    case OperandForm::kSGroupImageName:
      // 0 is the converter's number for a name its catalogue lacks.
      if (operand.value > CatalogueRangeSize(operand.form)) {
        sink.Add(where + FormatText("catalogue number %u is out of range (1 to %zu, or 0)", operand.value,
                                    CatalogueRangeSize(operand.form)));
      }
      return;
    default: return;
  }
}

void CheckScript(FaultSink& sink, const SnxDatabase& snx, uint32_t index) {
  const DatabaseRecord& record = snx.database->records[index];
  if (!record.placed) return;  // its offsets are already reported
  const std::string_view name = ScriptName(index);
  const std::string title = FormatText("script record %u (%.*s)", index, static_cast<int>(name.size()), name.data());
  // Marked in a pass of its own before the operands are read, so that a jump forward can be judged
  // as well as a jump back.
  const std::vector<bool> starts = InstructionStarts(record.data);
  OutputScriptReader reader(record.data);
  OutputInstruction instruction;
  while (reader.Next(instruction)) {
    const std::string where = title + FormatText(" at 0x%04x: ", instruction.offset);
    for (uint8_t i = 0; i < instruction.count; ++i) CheckOperand(sink, snx, where, instruction.operands[i], starts);
  }
  // Next ends the loop both at the end of the record and at an instruction cut short; Truncated
  // tells them apart. The operands of the instructions before the cut have been checked by then.
  if (reader.Truncated()) {
    sink.Add(title + FormatText(" at 0x%04x: opcode %u runs past the end of the record", reader.Offset(),
                                record.data[reader.Offset()]));
  }
}

}  // namespace

void CheckSnxDatabase(const DatabaseFile& file, std::vector<std::string>& faults) {
  FaultSink sink(file, faults);
  const Database& database = file.database;
  CheckHeader(sink, database.header, "PalmTARN snx File", "aSNX");
  CheckLayout(sink, database);
  SnxDatabase snx;
  // Must run before anything below: the script count, the banks and the record access in
  // CheckScript all come from this index.
  IndexSnxDatabase(database, snx);
  // Only a surplus is a fault. A shortage becomes a warning in CheckPair.
  if (snx.script_count > ScriptCatalogue().size()) {
    sink.Add(FormatText("%u script records, more than the %zu scripts of the catalogue", snx.script_count,
                        ScriptCatalogue().size()));
  }
  if (snx.banks.empty()) sink.Add("no string bank follows the scripts");
  for (uint32_t j = 0; j < snx.banks.size(); ++j) {
    const StringBank& bank = snx.banks[j];
    // bank.record is the position in the file, while j counts banks from 0. If the first bank is
    // record 3, its expected ID is kBankIdBase, not kBankIdBase + 3.
    CheckUniqueId(sink, database, bank.record, kBankIdBase + j);
    // The count runs from the last string's start to the bank's end: 100 bytes with
    // unterminated_at 90 are reported as 10.
    if (bank.unterminated) {
      sink.Add(FormatText("string bank %u: the %zu bytes from offset %u on end in no NUL", j,
                          bank.data.size() - bank.unterminated_at, bank.unterminated_at));
    }
  }
  // Scripts come first in the file, so i serves as script number and record index alike.
  for (uint32_t i = 0; i < snx.script_count; ++i) {
    CheckUniqueId(sink, database, i, kRecordIdBase + i);
    CheckScript(sink, snx, i);
  }
}

void CheckC18Database(const DatabaseFile& file, std::vector<std::string>& faults) {
  FaultSink sink(file, faults);
  const Database& database = file.database;
  CheckHeader(sink, database.header, "PalmTARN c18 File", "aC18");
  CheckLayout(sink, database);
  if (database.records.size() > ImageCatalogue().size()) {
    sink.Add(FormatText("%zu picture records, more than the %zu pictures of the catalogue", database.records.size(),
                        ImageCatalogue().size()));
  }
  // One buffer serves every record. Its contents are not read here; only the returned
  // PictureDecode counts.
  std::vector<uint8_t> packed(kMaxPackedBytes);
  for (uint32_t k = 0; k < database.records.size(); ++k) {
    CheckUniqueId(sink, database, k, kRecordIdBase + k);
    const DatabaseRecord& record = database.records[k];
    // There are no usable bytes to decode, but the ID above comes from the list entry and has been
    // checked.
    if (!record.placed) continue;
    const std::string_view name = ImageName(k);
    const std::string title = FormatText("picture record %u (%.*s): ", k, static_cast<int>(name.size()), name.data());
    const PictureDecode decode = DecodePictureRecord(record.data, packed);
    // A null problem means the record decoded, and only then does the trailing count matter.
    if (decode.problem != nullptr) {
      sink.Add(title + FormatText("does not decode: %s (after %zu of %zu bytes)", decode.problem, decode.consumed,
                                  record.data.size()));
    } else if (decode.trailing > 0) {
      sink.Add(title + FormatText("%zu bytes follow the end byte and its fill byte", decode.trailing));
    }
  }
}

namespace {

// The path is filled in before loading, so a file that fails still has its name in the result,
// with an empty kind and 0 records. The load error itself counts as a fault.
bool LoadChecked(FileSystem& fs, std::string_view path, DatabaseFile& file, CheckedFile& checked,
                 std::vector<std::string>& faults) {
  std::string error;
  checked.shown_path = ToHostPath(path);
  if (!LoadDatabase(fs, path, file, error)) {
    faults.push_back(error);
    return false;
  }
  checked.kind = KindText(KindOf(file.database));
  checked.records = file.database.records.size();
  return true;
}

// A database of the other known kind where one kind belongs; a type that is
// neither is damage, which the header check reports. Null: not read.
std::string KindProblem(const DatabaseFile* snx, const DatabaseFile* c18) {
  const bool first_pictures = snx != nullptr && KindOf(snx->database) == DatabaseKind::kPictures;
  const bool second_scripts = c18 != nullptr && KindOf(c18->database) == DatabaseKind::kScripts;
  // The swap has to be tested first: both single conditions hold in it, and either branch below
  // would tell half the story.
  if (first_pictures && second_scripts) {
    return FormatText("the files are swapped: %s is the picture database (type \"aC18\") and %s the script database "
                      "(type \"aSNX\"); give the script database first",
                      snx->shown_path.c_str(), c18->shown_path.c_str());
  }
  if (first_pictures) {
    return FormatText("%s is a picture database (type \"aC18\"), where the script database belongs",
                      snx->shown_path.c_str());
  }
  if (second_scripts) {
    return FormatText("%s is a script database (type \"aSNX\"), where the picture database belongs",
                      c18->shown_path.c_str());
  }
  return {};
}

// Equal counts mean a complete conversion. A surplus also returns silently here, because the
// database checks report it as a fault.
void WarnIfIncomplete(const std::string& path, size_t held, size_t named, const char* what,
                      std::vector<std::string>& warnings) {
  if (held >= named) return;
  warnings.push_back(FormatText("%s: the conversion is incomplete: %zu of the %zu %s of the catalogue", path.c_str(),
                                held, named, what));
}

}  // namespace

const char* CheckVerdictText(CheckVerdict verdict) {
  switch (verdict) {
    case CheckVerdict::kSound: return "sound";
    case CheckVerdict::kFaulty: return "faulty";
    case CheckVerdict::kSwapped: return "swapped";
    case CheckVerdict::kWrongKind: return "wrong_kind";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

void CheckPair(FileSystem& fs, std::string_view snx_path, std::string_view c18_path, PairCheck& check) {
  // Clears what an earlier check left, so the caller may reuse one PairCheck.
  check = PairCheck{};
  DatabaseFile snx, c18;
  // Both files are loaded before either is judged, so an unreadable first file does not hide an
  // error in the second.
  const bool snx_read = LoadChecked(fs, snx_path, snx, check.snx, check.faults);
  const bool c18_read = LoadChecked(fs, c18_path, c18, check.c18, check.faults);
  check.problem = KindProblem(snx_read ? &snx : nullptr, c18_read ? &c18 : nullptr);
  if (!check.problem.empty()) {
    // Repeats the condition KindProblem uses for its swap message; the two must change together,
    // or verdict and text would disagree.
    const bool swapped = snx_read && c18_read && KindOf(snx.database) == DatabaseKind::kPictures &&
                         KindOf(c18.database) == DatabaseKind::kScripts;
    check.verdict = swapped ? CheckVerdict::kSwapped : CheckVerdict::kWrongKind;
    // No record is checked past this point, but a load error of the other file stays in the
    // faults.
    return;
  }
  if (snx_read) {
    CheckSnxDatabase(snx, check.faults);
    WarnIfIncomplete(snx.shown_path, ScriptRecordCount(snx.database), ScriptCatalogue().size(), "scripts",
                     check.warnings);
  }
  if (c18_read) {
    CheckC18Database(c18, check.faults);
    WarnIfIncomplete(c18.shown_path, c18.database.records.size(), ImageCatalogue().size(), "pictures", check.warnings);
  }
  // Warnings do not count here. A file that could not be read has left its error in the faults, so
  // the pair is faulty even though its checks were skipped.
  check.verdict = check.faults.empty() ? CheckVerdict::kSound : CheckVerdict::kFaulty;
}

}  // namespace tarnpak::inspect
