#include "driver/run.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "catalogue/asset_paths.h"
#include "catalogue/catalogue.h"
#include "driver/batched_console.h"
#include "driver/command_line.h"
#include "image/convert_images.h"
#include "image/picture_pipeline.h"
#include "pdb/palm_database.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/file_system.h"
#include "platform/published_count.h"
#include "platform/stop_signals.h"
#include "script/script_passes.h"

namespace tarnpak {
namespace {

// Console texts, Shift-JIS bytes.
constexpr char kUsage[] = "tarnpak  Version.0.01\nusage : tarnpak snx_path\n\n";

constexpr size_t kPathBufferSize = 256;  // bytes, terminator included

// The output place: the two databases and the lock that keeps a second run
// out while one writes.
constexpr char kSnxDatabase[] = "snx.pdb";
constexpr char kC18Database[] = "c18.pdb";
constexpr char kLockFile[] = "tarnpak.lock";
constexpr char kDatabasesKept[] = "snx.pdb and c18.pdb are left as they were";

// Every path the run will build must fit its 256-byte buffer; refusing a
// long root up front keeps a run from failing half-way.
void CheckPathLengths(std::string_view root) {
  size_t longest = 0;
  std::string_view longest_name;
  for (const CatalogueEntry& entry : ScriptCatalogue()) {
    const size_t length = ScriptPath(root, entry.name).size();
    if (length > longest) longest = length, longest_name = entry.name;
  }
  for (const CatalogueEntry& entry : ImageCatalogue()) {
    const size_t length = MaskPath(root, entry.name).size();
    if (length > longest) longest = length, longest_name = entry.name;
  }
  if (longest >= kPathBufferSize) {
    throw FatalError("data path \"" + std::string(root) + "\" is too long: the path of " + std::string(longest_name) +
                     " would take " + std::to_string(longest) + " bytes, and paths are limited to " +
                     std::to_string(kPathBufferSize - 1) + " bytes");
  }
}

// Where a database of the run goes: DIR\NAME, or NAME in the current
// directory.
std::string DatabasePath(const RunOptions& options, std::string_view name) {
  std::string path = options.output_dir;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path.append(name);
}

bool IsDataFolderName(std::string_view name) {
  const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto equals = [&](std::string_view folder) {
    return name.size() == folder.size() &&
           std::equal(name.begin(), name.end(), folder.begin(), [&](char a, char b) { return folded(a) == b; });
  };
  return equals("snx") || equals("c18");
}

// What is wrong with a folder the run needs, or nothing.
const char* FolderProblem(PathKind kind) {
  switch (kind) {
    case PathKind::kDirectory: return nullptr;
    case PathKind::kMissing: return "does not exist";
    case PathKind::kOther: return "is not a directory";
    case PathKind::kUnreachable: break;
  }
  return "cannot be examined";
}

// A root that is no data tree would give two empty databases in place of
// good ones: refuse it before anything is read or written.
void CheckDataRoot(std::string_view root, FileSystem& fs) {
  constexpr char kDataRootHolds[] =
      "a data root is the folder that holds the game's snx folder (scripts, NAME.snx) and its c18 folder (pictures, "
      "NAME.c18)";
  const std::string shown = "data root \"" + ToHostPath(root) + "\"";
  if (const char* problem = FolderProblem(fs.KindOf(root))) {
    throw FatalError(shown + " " + problem + "; " + kDataRootHolds);
  }
  const std::string base(root);
  if (fs.KindOf(base + "\\snx") != PathKind::kDirectory && fs.KindOf(base + "\\c18") != PathKind::kDirectory) {
    std::string_view last = root;
    while (!last.empty() && (last.back() == '\\' || last.back() == '/')) last.remove_suffix(1);
    last = last.substr(last.find_last_of("\\/") + 1);
    throw FatalError(shown + " holds neither an snx nor a c18 folder" +
                     (IsDataFolderName(last) ? " (it is one of them: give the folder above it)" : "") + "; " +
                     kDataRootHolds);
  }
}

void CheckOutputDir(const RunOptions& options, FileSystem& fs) {
  if (options.output_dir.empty()) return;
  if (const char* problem = FolderProblem(fs.KindOf(options.output_dir))) {
    throw FatalError("output directory \"" + ToHostPath(options.output_dir) + "\" " + problem);
  }
}

void NotFound(Console& console) { console.Out(std::string(kFileNotFoundText) + ".\n"); }

// Everything a run owns, allocated once before the first phase.
struct WorkTables {
  ScriptTablesPtr scripts = CreateScriptTables();
  ImageTablesPtr images = CreateImageTables();
  std::unique_ptr<uint8_t[]> output = std::make_unique_for_overwrite<uint8_t[]>(kScriptBufferSize);
};

// Every script of the catalogue, read once, back to back: both script phases
// walk these bytes. Reading stops at the first file that does not exist (or
// cannot be taken), which is where both walks stop. With more than one job
// the scripts are read on a thread of their own while the collect phase
// passes over those read so far (each file costs the reader more than the
// collect pass over it); the walks wait for a script only until it is read.
struct ScriptFiles {
  std::unique_ptr<uint8_t[]> bytes =  // touched only as far as the scripts fill it
      std::make_unique_for_overwrite<uint8_t[]>(size_t{kScriptCount} * kScriptBufferSize);
  std::array<std::string, kScriptCount> paths;
  std::array<uint32_t, kScriptCount> start{};
  std::array<int32_t, kScriptCount> length{};
  size_t count = 0;            // scripts read; the walks end at entry `count`
  std::exception_ptr failure;  // why entry `count` could not be taken, when it exists but is refused
  // Twice the scripts read so far, plus 1 once reading has ended: what the
  // reader has published. Every field above is the reader's until then.
  PublishedCount published;

  // Waits until script k is read or reading has ended; true when it is read.
  bool Await(size_t k) const {
    const uint32_t now = published.AwaitUntil([k](uint32_t value) { return value / 2 > k || (value & 1) != 0; });
    return now / 2 > k;
  }
  void Publish(bool ended) { published.Publish(static_cast<uint32_t>(count * 2 + (ended ? 1 : 0))); }

  ScriptSource Source(size_t k) const { return {bytes.get() + start[k], length[k], paths[k], static_cast<int32_t>(k)}; }
};

// Reads one script into `buffer`. Returns false when the file does not
// exist. A script must fit the 16-bit offsets of the instruction stream.
bool ReadScript(FileSystem& fs, const std::string& path, uint8_t* buffer, int32_t& length) {
  size_t read = 0;
  if (!ReadInputFile(fs, path, {buffer, static_cast<size_t>(kScriptBufferSize)}, read)) return false;
  if (read >= kScriptBufferSize) {
    throw FatalError(ToHostPath(path) +
                     ": script is 65536 bytes or longer; offsets inside a script are 16 bits, so a script "
                     "must be at most 65535 bytes");
  }
  length = static_cast<int32_t>(read);
  return true;
}

void ReadEveryScript(std::string_view root, FileSystem& fs, ScriptFiles& files) {
  uint32_t fill = 0;
  for (const CatalogueEntry& entry : ScriptCatalogue()) {
    const size_t k = files.count;
    files.paths[k] = ScriptPath(root, entry.name);
    if (!ReadScript(fs, files.paths[k], files.bytes.get() + fill, files.length[k])) return;
    files.start[k] = fill;
    fill += static_cast<uint32_t>(std::max(files.length[k], int32_t{0}));
    ++files.count;
    files.Publish(false);
  }
}

void ReadScripts(std::string_view root, FileSystem& fs, ScriptFiles& files) {
  try {
    ReadEveryScript(root, fs, files);
  } catch (const FatalError&) {  // a script refused: the walks stop there
    files.failure = std::current_exception();
  }
  files.Publish(true);
}

unsigned Processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// How many picture workers a run takes; 1: the serial walk, on no other
// thread. As many as the jobs asked for, but no more than the processors
// (more make nothing faster, and each holds its own buffers), and at least
// two, so that -j 2 and up always take the pipeline. By default one per
// processor but two: this thread converts the scripts meanwhile and another
// reads them for it, and workers on their processors slow the script phases
// more than they speed the pictures (on 15 processors the whole run took as
// long with 12 workers as with 15, its script phases half as long).
unsigned PictureWorkers(unsigned jobs) {
  const unsigned processors = Processors();
  if (jobs == 0) jobs = processors > 4 ? processors - 2 : processors;
  if (jobs <= 1) return 1;
  return std::min(jobs, std::max(2u, processors));
}

// Reads the scripts on a thread of the picture pipeline's; the walks report
// whatever refuses them, even a lack of memory for a path.
void ReadScriptsOnAThread(std::string_view root, FileSystem& fs, ScriptFiles& files) {
  try {
    ReadScripts(root, fs, files);
  } catch (...) {
    files.failure = std::current_exception();
    files.Publish(true);
  }
}

// One walk of a script phase over the scripts read: `mark` is printed for
// each script, and `pass` gets it. The file that ended the reading ends the
// walk there (its message, or the failure that refused it); returns the
// number of scripts passed.
template <class Pass>
size_t WalkScripts(const ScriptFiles& files, Console& console, std::string_view mark, Pass pass) {
  for (size_t k = 0; k < ScriptCatalogue().size(); ++k) {
    console.Out(mark);
    if (!files.Await(k)) {
      if (files.failure) std::rethrow_exception(files.failure);
      NotFound(console);
      return k;
    }
    pass(files.Source(k));
  }
  return ScriptCatalogue().size();
}

void CollectPhase(WorkTables& work, const ScriptFiles& files, Console& console) {
  console.Out("get all string:");
  const size_t passed =
      WalkScripts(files, console, ".", [&](const ScriptSource& script) { CollectPass(*work.scripts, script); });
  if (passed < ScriptCatalogue().size()) {
    // The tool's own line names no file. Both walks stop at this one, so
    // ours, which names it, comes once.
    console.Err("tarnpak: " + ToHostPath(files.paths[passed]) + ": no such file; the script walks stop here: " +
                std::to_string(passed) + " of " + std::to_string(ScriptCatalogue().size()) + " scripts converted\n");
  }
  console.Out("o");
}

void RewritePhase(WorkTables& work, const ScriptFiles& files, Console& console) {
  console.Out("optimize:");
  WalkScripts(files, console, "r", [&](const ScriptSource& script) {
    console.Out("1");
    const int32_t length = MapAndRewritePass(*work.scripts, script, work.output.get(), console, "2");
    console.Out("w");
    AppendScript(*work.scripts, work.output.get(), length, script.path);
  });
  console.Out("\n");
  console.Flush();  // the database is written next
}

// The two databases are staged where the run writes each one and put in
// place together at its end: whatever stops the run before that point
// leaves both older files as they were, never a new one beside an old one.
void StageSnxDatabase(const RunOptions& options, WorkTables& work, FileSystem& fs) {
  const auto groups = SnxRecordGroups(*work.scripts);
  StageDatabase(fs, DatabasePath(options, kSnxDatabase), "PalmTARN snx File", "aSNX", groups);
}

void ImagePhase(std::string_view root, WorkTables& work, PicturePipeline* pictures, FileSystem& fs, Console& console) {
  console.Out("convert image:");
  if (pictures != nullptr) {
    CommitPictures(*pictures, *work.images, console);
  } else {
    ConvertImages(root, *work.images, fs, console);
  }
  console.Out("\n");
  console.Flush();  // the database is written next
}

// With more than one worker the pictures are read and decoded from the start
// of the run, on other cores, while the scripts are converted; what they show
// and append waits for the image phase. No threads to be had: the serial walk.
// Where a processor is left beside the workers and this thread, a thread of
// the pipeline's reads the scripts ahead of the collect phase and then, by
// default, converts pictures too; else they are read here. Measured on 15
// processors, the full tree's script phases: a reader beside 4 workers was a
// fifth faster than none, beside 15 a fifth slower (it waits for a processor
// while the collect phase waits for it).
PicturePipelinePtr StartWork(std::string_view root, unsigned jobs, FileSystem& fs, ScriptFiles& files) {
  const unsigned workers = PictureWorkers(jobs);
  PicturePipelinePtr pictures;
  bool reading = false;
  if (workers > 1) {
    FirstJob first;
    if (workers + 2 <= Processors()) {
      first.job = [root, &fs, &files] { ReadScriptsOnAThread(root, fs, files); };
      first.then_works = jobs == 0;  // -j N: N workers, no more
    }
    try {
      pictures = StartPicturePipeline(root, ImageCatalogue(), fs, workers, kImageBlobSize, first);
      reading = static_cast<bool>(first.job);
    } catch (const std::system_error&) {
    }
  }
  if (!reading) ReadScripts(root, fs, files);
  return pictures;
}

void StageC18Database(const RunOptions& options, WorkTables& work, FileSystem& fs) {
  const RecordGroup group = C18RecordGroup(*work.images);
  StageDatabase(fs, DatabasePath(options, kC18Database), "PalmTARN c18 File", "aC18", {&group, 1});
}

// One run at a time writes into a directory; a second one refuses before it
// reads or writes anything, so neither can put its database beside the
// other's.
void LockOutput(const RunOptions& options, FileSystem& fs) {
  const std::string lock_file = DatabasePath(options, kLockFile);
  const LockResult lock = fs.Lock(lock_file);
  if (lock.taken) return;
  const std::string shown = ToHostPath(lock_file);
  std::string directory = "this directory";
  if (!options.output_dir.empty()) directory.assign(1, '"').append(ToHostPath(options.output_dir)).append(1, '"');
  if (lock.busy) {
    throw FatalError("another run is writing into " + directory + " and holds its lock \"" + shown +
                     "\"; nothing was changed");
  }
  throw FatalError("cannot take the lock \"" + shown + "\" of " + directory + ": " + lock.problem +
                   "; nothing was changed");
}

// "1 unknown name", "2 unknown names".
std::string Counted(uint32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Everything the run met that a strict run refuses, as a list for one line;
// empty when there was nothing.
std::string StrictProblems(const WorkTables& work) {
  const ImagePhaseProblems& images = ImageProblems(*work.images);
  const bool scripts_stopped = ScriptsConverted(*work.scripts) < ScriptCatalogue().size();
  const uint32_t missing = (scripts_stopped ? 1 : 0) + images.missing_masks + (images.stopped ? 1 : 0);
  std::string list;
  const auto add = [&list](uint32_t count, const char* one, const char* many) {
    if (count == 0) return;
    if (!list.empty()) list += ", ";
    list += Counted(count, one, many);
  };
  add(missing, "missing file", "missing files");
  add(UnknownNames(*work.scripts), "unknown name", "unknown names");
  add(images.warnings, "damaged picture or mask", "damaged pictures or masks");
  return list;
}

// --strict: a run that met any problem replaces neither database.
void RefuseProblems(const RunOptions& options, const WorkTables& work) {
  const std::string problems = StrictProblems(work);
  if (!options.strict || problems.empty()) return;
  throw FatalError("--strict: " + problems + " (each reported above); " +
                   ToHostPath(DatabasePath(options, kSnxDatabase)) + " and " +
                   ToHostPath(DatabasePath(options, kC18Database)) + " are left as they were");
}

// One line for the person at the terminal: a run that stopped early at a
// missing file is plain to see here.
void ReportSummary(const RunOptions& options, const WorkTables& work, Console& console) {
  const uint32_t banks = StringBankCount(*work.scripts);
  const bool complete =
      ScriptsConverted(*work.scripts) == ScriptCatalogue().size() && !ImageProblems(*work.images).stopped;
  console.Err(FormatText(
      "tarnpak: %sconverted %u of %d scripts, %u string bank%s, %u of %d pictures; wrote %s and %s\n",
      complete ? "" : "incomplete: ", ScriptsConverted(*work.scripts), kScriptCount, banks, banks == 1 ? "" : "s",
      PicturesConverted(*work.images), kImageCount, ToHostPath(DatabasePath(options, "snx.pdb")).c_str(),
      ToHostPath(DatabasePath(options, "c18.pdb")).c_str()));
}

int RunConversion(const RunOptions& options, FileSystem& fs, Console& console) {
  const std::string_view root = options.root;
  CheckDataRoot(root, fs);
  CheckOutputDir(options, fs);
  CheckPathLengths(root);
  LockOutput(options, fs);
  WorkTables work;
  // The scripts outlive the pipeline: a thread of it may read them.
  auto files = std::make_unique<ScriptFiles>();
  PicturePipelinePtr pictures = StartWork(root, options.jobs, fs, *files);
  CollectPhase(work, *files, console);
  LayoutStringBanks(*work.scripts, console);
  console.Out("\n");
  RewritePhase(work, *files, console);
  if (!pictures) files.reset();  // no thread of a pipeline reads them: they go now
  StageSnxDatabase(options, work, fs);
  ImagePhase(root, work, pictures.get(), fs, console);
  RefuseProblems(options, work);
  StageC18Database(options, work, fs);
  CommitDatabases(fs);
  // The workers ended with the walk and gave their buffers back meanwhile;
  // what is left goes now, before the lock: no thread reads the tree after.
  pictures.reset();
  files.reset();
  fs.Unlock();  // the closing prompt may wait for long: let the next run in
  // The summary comes before the prompt, so that on a shared terminal it has
  // a line of its own and the prompt stays last.
  ReportSummary(options, work, console);
  if (options.no_wait) {
    console.Out("complete.\n");  // no prompt for a key that is not awaited
  } else {
    console.Out("complete.\npress any key");
    console.WaitForKey();
  }
  return 0;
}

}  // namespace

void StopRunCleanlyOnSignals() {
  StopCleanlyOnSignals("tarnpak", kDatabasesKept, "the new snx.pdb and c18.pdb are in place");
}

int RunTarnpak(int argc, const char* const* argv, FileSystem& fs, Console& console) {
  return RunCommandLine(ParseCommandLine(argc, argv), fs, console);
}

int RunCommandLine(const CommandLine& line, FileSystem& fs, Console& console) {
  switch (line.action) {
    case CommandAction::kUsage: console.Out(kUsage); return 1;
    case CommandAction::kHelp: console.Out(HelpText()); return 0;
    case CommandAction::kVersion: console.Out(VersionText()); return 0;
    case CommandAction::kRefuse: console.Err("tarnpak: " + line.error + "\n" + UsageLine()); return 1;
    case CommandAction::kRun: break;
  }
  BatchedConsole batched(console);
  try {
    return RunConversion(line.options, fs, batched);
  } catch (const FatalError& error) {
    batched.Err(std::string("tarnpak: ") + error.what() + "\n");
  } catch (const std::bad_alloc&) {
    batched.Err("tarnpak: not enough memory for the working tables\n");
  }
  fs.DiscardStaged();
  fs.Unlock();
  return 1;
}

}  // namespace tarnpak
