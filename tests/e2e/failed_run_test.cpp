// Runs that fail or are stopped, one row each, over a directory that already
// holds older databases. Either the run completed and the new pair is whole
// (byte for byte what a clean run of the same tree writes), or both older
// files are exactly as they were; either way nothing is left beside them.
//
// A row makes its fault on an empty directory and puts the older databases
// there itself (PutOlderDatabases), before or after the fault as the fault
// needs. What the machine cannot provide (mounting, dropping to another
// user) skips the row.
//
// Stops at a chosen moment are exact rather than timed: the converter's
// standard output is a pipe of one page that the test has filled but for N
// bytes, so the run blocks in the write that follows its Nth byte of console
// text; the test sees the pipe full and only then sends the signal (or
// closes the pipe). N comes from the console text of a clean run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "e2e/run_process.h"
#include "e2e/test_tree.h"
#include "support/jpeg_fixtures.h"

namespace tarnpak::e2e {
namespace {

namespace fs = std::filesystem;

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

const std::set<std::string> kDatabases = {"c18.pdb", "snx.pdb"};

// ---------------------------------------------------------------------------
// Trees.

// Two scripts of about 130,000 pooled bytes in all, no pictures: "snx.pdb"
// outgrows every small limit below, and "c18.pdb" is written empty.
std::string LargeScriptTree(const std::string& name) {
  const std::string root = NewTree(name);
  const std::vector<Bytes> scripts = MessageScripts(2);
  for (size_t i = 0; i < scripts.size(); ++i) WriteBytes(HostPath(ModelScriptPath(root, i)), scripts[i]);
  return root;
}

// A greyscale picture of noise, which the run-length code cannot shorten:
// square cells of `cell` pixels at random levels.
Bytes NoisePicture(int width, int height, uint32_t seed, int cell = 1, int quality = 85) {
  std::mt19937 random(seed);
  std::vector<uint8_t> levels(static_cast<size_t>((width / cell + 1) * (height / cell + 1)));
  for (uint8_t& level : levels) level = static_cast<uint8_t>(random());
  Bytes samples(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      samples[static_cast<size_t>(y * width + x)] =
          levels[static_cast<size_t>(y / cell * (width / cell + 1) + x / cell)];
    }
  }
  return testing::MakeC18(testing::EncodeWithLibjpeg(samples, width, height, 1, quality));
}

constexpr size_t kMaskedPictures = 37;  // the leading group of the catalogue

// Two small scripts and the first `pictures` pictures of the catalogue with
// their masks where they have one (so each picture's mark is one byte);
// every picture the same file, and every mask.
std::string SmallTree(const std::string& name, size_t pictures = 3, int width = 64, int height = 48, int cell = 1,
                      int quality = 85) {
  const std::string root = NewTree(name);
  Bytes first, second;
  AppendMessage(first, "a first message");
  AppendMessage(second, "a second message");
  WriteBytes(HostPath(ModelScriptPath(root, 0)), first);
  WriteBytes(HostPath(ModelScriptPath(root, 1)), second);
  const std::string picture = HostPath(ModelPicturePath(root, 0)), mask = HostPath(ModelPicturePath(root, 0, true));
  WriteBytes(picture, NoisePicture(width, height, 1, cell, quality));
  // Black: every pixel of the masked pictures stays visible.
  WriteBytes(mask, testing::MakeC18(testing::EncodeWithLibjpeg(
                       Bytes(static_cast<size_t>(width) * static_cast<size_t>(height), 0), width, height, 1, 85)));
  for (size_t i = 1; i < pictures; ++i) {
    fs::create_hard_link(picture, HostPath(ModelPicturePath(root, i)));
    if (i < kMaskedPictures) fs::create_hard_link(mask, HostPath(ModelPicturePath(root, i, true)));
  }
  return root;
}

// Twenty 640 x 480 pictures of noise: about 180 KB of "c18.pdb" beside a
// "snx.pdb" of a few hundred bytes.
std::string LargePictureTree(const std::string& name) { return SmallTree(name, 20, 640, 480); }

// 1024 x 1024 pictures of 8-pixel cells, which fit the 256 KiB a picture
// file may take (one level per block) and give 32 KiB records: 200 of them outgrow the 4 MiB the
// picture records may take.
std::string OverfullPictureTree(const std::string& name) { return SmallTree(name, 200, 1024, 1024, 8); }

// ---------------------------------------------------------------------------
// A clean run of a tree, for what a completed run must leave.

struct CleanRun {
  ProcessResult process;
  Bytes snx, c18;
};

const CleanRun& CleanRunOf(const std::string& root) {
  static std::map<std::string, CleanRun> runs;
  auto found = runs.find(root);
  if (found != runs.end()) return found->second;
  const std::string directory = root + "-clean-run";
  fs::remove_all(directory);
  fs::create_directories(directory);
  CleanRun run{RunIn(directory, Converter(), root), {}, {}};
  EXPECT_EQ(run.process.exit_code, 0) << run.process.err;
  run.snx = ReadBytes(directory + "/snx.pdb");
  run.c18 = ReadBytes(directory + "/c18.pdb");
  return runs.emplace(root, std::move(run)).first->second;
}

// ---------------------------------------------------------------------------
// Runs stopped at a moment of their console text.

// Where in the console text of a clean run the run is stopped.
struct Moment {
  std::string text;     // a text of the console
  size_t marks = 0;     // after it, this many bytes more (single-byte progress marks)
  bool before = false;  // instead: just before the text
};

size_t ByteOf(const std::string& out, const Moment& moment) {
  const size_t at = out.find(moment.text);
  EXPECT_NE(at, std::string::npos) << "no \"" << moment.text << "\" in the console text";
  return moment.before ? at : at + moment.text.size() + moment.marks;
}

// A converter that writes its console text into a pipe with room for `room`
// bytes, in `directory`, standard error into DIRECTORY.stderr.
struct BlockedRun {
  pid_t pid = -1;
  int pipe_end = -1;  // the reading end
  size_t filler = 0;  // bytes in the pipe before the run's own text
  int pipe_size = 0;
  std::string err_path;

  BlockedRun(const std::string& directory, const std::string& root, size_t room)
      : err_path(directory + ".blocked-stderr") {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2";
    const int size = ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    if (size <= static_cast<int>(room)) {
      ADD_FAILURE() << "a pipe of " << size << " bytes has no room for " << room;
      room = 0;
    }
    pipe_size = size;
    filler = static_cast<size_t>(size) - room;
    const std::string fill(filler, '#');
    EXPECT_EQ(::write(ends[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
    pid = ::fork();
    if (pid == 0) {
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = ::open("/dev/null", O_RDONLY);
      if (err < 0 || in < 0 || ::chdir(directory.c_str()) != 0) ::_exit(120);
      // Whatever started the tests may have had these ignored, and an
      // ignored stop signal stays ignored in the converter.
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
      ::dup2(in, 0);
      ::dup2(ends[1], 1);
      ::dup2(err, 2);
      const std::string converter = Converter();
      ::execl(converter.c_str(), converter.c_str(), root.c_str(), static_cast<char*>(nullptr));
      ::_exit(121);
    }
    ::close(ends[1]);
    pipe_end = ends[0];
  }

  // Whether the process sleeps in a write to its full pipe, as the kernel
  // tells: the wait channel, or the system call it is in.
  bool InPipeWrite() const {
    const Bytes channel = ReadBytes("/proc/" + std::to_string(pid) + "/wchan");
    if (std::string(channel.begin(), channel.end()).find("pipe_write") != std::string::npos) return true;
#if defined(__x86_64__)
    const Bytes call = ReadBytes("/proc/" + std::to_string(pid) + "/syscall");
    return std::string(call.begin(), call.end()).starts_with("1 0x1 ");  // write(1, ...)
#else
    return false;
#endif
  }

  // The bytes of the write the process is in: the converter gathers its
  // marks into writes of many bytes, and a write of up to a page into a pipe
  // waits whole until there is room for all of it. 0 when not known.
  size_t PendingWrite() const {
#if defined(__x86_64__)
    const Bytes call = ReadBytes("/proc/" + std::to_string(pid) + "/syscall");
    const std::string text(call.begin(), call.end());
    if (!text.starts_with("1 0x1 ")) return 0;
    const size_t space = text.find(' ', 6);  // "1 0x1 BUFFER COUNT ..."
    return space == std::string::npos ? 0 : std::strtoul(text.c_str() + space + 1, nullptr, 16);
#else
    return 0;
#endif
  }

  // Waits until the run has filled the pipe, or blocks in a write that the
  // pipe has no room for: the write that carries the byte after the moment.
  // False when it ended first or took longer than a minute.
  bool WaitUntilBlocked() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      int queued = 0;
      if (::ioctl(pipe_end, FIONREAD, &queued) == 0 && InPipeWrite() &&
          (queued == pipe_size || static_cast<size_t>(queued) + PendingWrite() > static_cast<size_t>(pipe_size))) {
        return true;
      }
      if (::waitpid(pid, nullptr, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Reads what is left in the pipe (unless closed) and waits for the end.
  ProcessResult Finish() {
    ProcessResult result;
    if (pipe_end >= 0) {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(pipe_end, buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
      ::close(pipe_end);
      pipe_end = -1;
      result.out.erase(0, std::min(filler, result.out.size()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // As a shell reports it: 128 + N for a process ended by signal N.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    const Bytes err = ReadBytes(err_path);
    result.err.assign(err.begin(), err.end());
    return result;
  }

  void ClosePipe() {
    ::close(pipe_end);
    pipe_end = -1;
  }
};

using Runner = std::function<ProcessResult(const std::string& directory, const std::string& root)>;

// Stops the run with `signal_number` at `moment`.
Runner StopAt(int signal_number, Moment moment) {
  return [signal_number, moment](const std::string& directory, const std::string& root) {
    BlockedRun run(directory, root, ByteOf(CleanRunOf(root).process.out, moment));
    EXPECT_TRUE(run.WaitUntilBlocked()) << "the run did not reach the moment";
    if (signal_number == SIGPIPE) {
      run.ClosePipe();  // the reader goes away, as `tarnpak TREE | head` does
    } else {
      ::kill(run.pid, signal_number);
    }
    return run.Finish();
  };
}

// A second run while the first one is held in its picture phase: refused,
// with nothing touched; then the first one completes.
ProcessResult RunTwiceAtOnce(const std::string& directory, const std::string& root) {
  BlockedRun first(directory, root, ByteOf(CleanRunOf(root).process.out, {"convert image:", 2}));
  EXPECT_TRUE(first.WaitUntilBlocked()) << "the first run did not reach its picture phase";
  const ProcessResult second = RunIn(directory, Converter(), root);
  const Outcome meanwhile = OutcomeIn(directory, second);
  EXPECT_TRUE(meanwhile.snx == kOlderSnx && meanwhile.c18 == kOlderC18) << "the databases changed meanwhile";
  EXPECT_EQ(meanwhile.files, (std::set<std::string>{"c18.pdb", "snx.pdb", "tarnpak.lock"}));
  const ProcessResult first_result = first.Finish();
  EXPECT_EQ(first_result.exit_code, 0) << first_result.err;
  EXPECT_EQ(first_result.err, CleanRunOf(root).process.err);
  return second;
}

// ---------------------------------------------------------------------------
// The table.

// What a row did to the directory the converter runs in.
struct Fault {
  std::string skip;                 // why this machine cannot make the fault; empty when it could
  std::string shell_prefix;         // shell text before the converter's command (see RunIn)
  std::function<void()> undo = {};  // called when the test ends: the directory can be removed again
};

enum class Left { kOlderPair, kNewPair };

struct FailureCase {
  const char* name;
  std::function<Fault(const std::string& directory)> make;
  // The whole of standard error; "$ROOT" stands for the tree's root and
  // "$SUMMARY" for the closing line of a clean run.
  std::string error;
  // Writes the data tree under the name given; LargeScriptTree when not given.
  std::function<std::string(const std::string& name)> tree = {};
  int exit_code = 1;
  Left left = Left::kOlderPair;
  Runner run = {};                    // how the converter is run, when not by RunIn
  std::set<std::string> others = {};  // names beside the databases that were there before and stay
  std::function<void(const std::string& directory)> check = {};  // a row's own check of the directory
};

std::string CannotWrite(const std::string& database, const std::string& reason) {
  return "tarnpak: cannot write \"" + database + "\": " + reason + " (the older databases are left as they were)\n";
}

std::string CannotRead(const std::string& path, const std::string& reason) {
  return "tarnpak: " + path + ": cannot read the file: " + reason + "\n";
}

std::string StoppedBy(const std::string& signal, bool replaced = false) {
  return "tarnpak: stopped by " + signal + "; " +
         (replaced ? "the new snx.pdb and c18.pdb are in place" : "snx.pdb and c18.pdb are left as they were") + "\n";
}

const std::string kSetprivNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups";

// Runs the converter as nobody when this is root, who may write anywhere;
// `directory` is then made nobody's.
void AsUnprivileged(Fault& fault, const std::string& directory) {
  if (::geteuid() != 0) return;
  fault.shell_prefix = "exec " + kSetprivNobody;
  if (!Succeeds(kSetprivNobody + " true")) fault.skip = "running as root and setpriv cannot drop to nobody";
  if (!Succeeds("chown -R nobody:nogroup '" + directory + "'")) fault.skip = "cannot give the directory to nobody";
}

Fault ReadOnlyDirectory(const std::string& directory) {
  PutOlderDatabases(directory);
  Fault fault;
  AsUnprivileged(fault, directory);
  fs::permissions(directory, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fault.undo = [directory] { fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add); };
  return fault;
}

// A small tmpfs: room for the older files, not for the new "snx.pdb", or (with
// the picture tree) for "snx.pdb" but not "c18.pdb".
Fault FullDisk(const std::string& directory) {
  Fault fault;
  if (!Succeeds("mount -t tmpfs -o size=64k tmpfs '" + directory + "'")) {
    fault.skip = "cannot mount a small tmpfs here";
    return fault;
  }
  fault.undo = [directory] { Succeeds("umount '" + directory + "'"); };
  PutOlderDatabases(directory);
  return fault;
}

// A file-size limit of 32 blocks (16 or 32 KiB, as the shell counts them).
// With SIGXFSZ ignored an oversized write fails with EFBIG rather than
// killing the process.
Fault FileSizeLimit(const std::string& directory) {
  PutOlderDatabases(directory);
  return Fault{.skip = "", .shell_prefix = "trap '' XFSZ; ulimit -f 32;"};
}

Fault OlderDatabases(const std::string& directory) {
  PutOlderDatabases(directory);
  return {};
}

Fault ReadOnlyC18(const std::string& directory) {
  PutOlderDatabases(directory);
  Fault fault;
  AsUnprivileged(fault, directory);
  fs::permissions(directory + "/c18.pdb", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  return fault;
}

// Temporary files of runs that died: under the names this tool uses and the
// names its older builds used.
Fault StaleTemporaries(const std::string& directory) {
  PutOlderDatabases(directory);
  WriteBytes(directory + "/snx.pdb.tmp4242", BytesOf("stale"));
  WriteBytes(directory + "/c18.pdb.tmp-4242-0badcafe", BytesOf("stale"));
  return {};
}

// snx.pdb is a link into another directory: the target takes the new
// content, the link stays.
Fault LinkedSnx(const std::string& directory) {
  const std::string elsewhere = directory + "-elsewhere";
  fs::remove_all(elsewhere);
  fs::create_directories(elsewhere);
  PutOlderDatabases(directory);
  fs::rename(directory + "/snx.pdb", elsewhere + "/real-snx.pdb");
  fs::create_symlink("../" + fs::path(elsewhere).filename().string() + "/real-snx.pdb", directory + "/snx.pdb");
  return {};
}

void ExpectLinkedSnxReplaced(const std::string& directory) {
  EXPECT_TRUE(fs::is_symlink(directory + "/snx.pdb")) << "the link was replaced by a file";
  EXPECT_EQ(fs::directory_iterator(directory + "-elsewhere")->path().filename(), "real-snx.pdb")
      << "something was left beside the link's target";
}

// A tree whose `index`th script (or picture) is made something that is not
// a readable file by `spoil`.
std::function<std::string(const std::string&)> Spoiled(bool script, std::function<void(const std::string&)> spoil) {
  return [script, spoil](const std::string& name) {
    const std::string root = SmallTree(name);
    const std::string path = HostPath(script ? ModelScriptPath(root, 1) : ModelPicturePath(root, 1));
    fs::remove(path);
    spoil(path);
    return root;
  };
}

void MakeFifo(const std::string& path) { EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0); }
void MakeDirectory(const std::string& path) { fs::create_directories(path); }
void MakeUnreadable(const std::string& path) {
  WriteBytes(path, BytesOf("\x16\x16"));
  fs::permissions(path, fs::perms::none);
}

std::vector<FailureCase> FailureCases() {
  const auto small = [](const std::string& name) { return SmallTree(name); };
  std::vector<FailureCase> cases = {
      // Refused before any work: not even the lock file can be made there.
      {"ReadOnlyDirectory", ReadOnlyDirectory,
       "tarnpak: cannot take the lock \"tarnpak.lock\" of this directory: Permission denied; nothing was changed\n"},
      {"FullDisk", FullDisk, CannotWrite("snx.pdb", "No space left on device")},
      {"FileSizeLimit", FileSizeLimit, CannotWrite("snx.pdb", "File too large")},
      // The new snx.pdb is complete by then, and must still not replace the older one.
      {"FullDiskAtC18", FullDisk, CannotWrite("c18.pdb", "No space left on device"), LargePictureTree},
      {"FileSizeLimitAtC18", FileSizeLimit, CannotWrite("c18.pdb", "File too large"), LargePictureTree},
      {"ReadOnlyC18", ReadOnlyC18, CannotWrite("c18.pdb", "Permission denied"), small},
      // "$NAME": the picture that no longer fits, wherever that is.
      {"PictureBlobLimit", OlderDatabases,
       "tarnpak: $ROOT/c18/$NAME.c18: the picture records outgrow the 4194304-byte image blob\n", OverfullPictureTree},
      {"FifoScript", OlderDatabases,
       CannotRead("$ROOT/snx/" + std::string(ScriptCatalogue()[1].name) + ".snx", "Is a FIFO, not a regular file"),
       Spoiled(true, MakeFifo)},
      {"FifoPicture", OlderDatabases,
       CannotRead("$ROOT/c18/" + std::string(ImageCatalogue()[1].name) + ".c18", "Is a FIFO, not a regular file"),
       Spoiled(false, MakeFifo)},
      {"DirectoryAsScript", OlderDatabases,
       CannotRead("$ROOT/snx/" + std::string(ScriptCatalogue()[1].name) + ".snx", "Is a directory"),
       Spoiled(true, MakeDirectory)},
      {"UnreadableScript",
       [](const std::string& directory) {
         PutOlderDatabases(directory);
         Fault fault;
         AsUnprivileged(fault, directory);
         return fault;
       },
       CannotRead("$ROOT/snx/" + std::string(ScriptCatalogue()[1].name) + ".snx", "Permission denied"),
       Spoiled(true, MakeUnreadable)},
  };
  struct Stop {
    const char* name;
    int signal_number;
    const char* shown;
    Moment moment;
    bool replaced;
  };
  const Stop stops[] = {
      {"SigintBeforePictures", SIGINT, "SIGINT", {"get all string:", 1}, false},
      {"SigintDuringPictures", SIGINT, "SIGINT", {"convert image:", 2}, false},
      // Every picture is done, the phase is closing its line: c18.pdb is
      // yet to be written.
      {"SigintAfterPictures", SIGINT, "SIGINT", {"\ncomplete.", 0, true}, false},
      // Both databases are in place; the run is about to prompt.
      {"SigintAtThePrompt", SIGINT, "SIGINT", {"complete.", 0, true}, true},
      {"SigtermBeforePictures", SIGTERM, "SIGTERM", {"optimize:", 4}, false},
      {"SigtermDuringPictures", SIGTERM, "SIGTERM", {"convert image:", 1}, false},
      {"SigtermAfterPictures", SIGTERM, "SIGTERM", {"\ncomplete.", 0, true}, false},
      {"SigtermAtThePrompt", SIGTERM, "SIGTERM", {"complete.", 0, true}, true},
      {"SighupDuringPictures", SIGHUP, "SIGHUP", {"convert image:", 2}, false},
      {"ClosedPipeDuringPictures", SIGPIPE, "SIGPIPE (standard output was closed)", {"convert image:", 2}, false},
  };
  for (const Stop& stop : stops) {
    cases.push_back({stop.name, OlderDatabases,
                     (stop.replaced ? std::string("$SUMMARY") : std::string()) + StoppedBy(stop.shown, stop.replaced),
                     small, 128 + stop.signal_number, stop.replaced ? Left::kNewPair : Left::kOlderPair,
                     StopAt(stop.signal_number, stop.moment)});
  }
  cases.push_back({"TwoRunsAtOnce", OlderDatabases,
                   "tarnpak: another run is writing into this directory and holds its lock \"tarnpak.lock\"; nothing "
                   "was changed\n",
                   small, 1, Left::kNewPair, RunTwiceAtOnce});
  cases.push_back({"StaleTemporaries",
                   StaleTemporaries,
                   "$SUMMARY",
                   small,
                   0,
                   Left::kNewPair,
                   {},
                   {"snx.pdb.tmp4242", "c18.pdb.tmp-4242-0badcafe"}});
  cases.push_back({"LinkedSnx", LinkedSnx, "$SUMMARY", small, 0, Left::kNewPair, {}, {}, ExpectLinkedSnxReplaced});
  return cases;
}

std::string Expand(std::string text, const std::string& root, const std::string& summary) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"$ROOT", root}, {"$SUMMARY", summary}}) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  }
  return text;
}

// Compares standard error with a row's text, where "$NAME" stands for one
// name of the ImageCatalogue.
void ExpectError(const std::string& err, const std::string& expected) {
  const size_t name = expected.find("$NAME");
  if (name == std::string::npos) {
    EXPECT_EQ(err, expected);
    return;
  }
  const std::string head = expected.substr(0, name), tail = expected.substr(name + 5);
  ASSERT_TRUE(err.size() > head.size() + tail.size() && err.starts_with(head) && err.ends_with(tail)) << err;
  const std::string shown = err.substr(head.size(), err.size() - head.size() - tail.size());
  EXPECT_TRUE(std::any_of(ImageCatalogue().begin(), ImageCatalogue().end(),
                          [&](const CatalogueEntry& entry) { return shown == entry.name; }))
      << shown << " is no picture of the catalogue";
}

// Names the row where CTest lists the case.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailedRun : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedRun, LeavesEitherTheOlderPairOrTheWholeNewOne) {
  const FailureCase& c = GetParam();
  const std::string name = std::string("failed-") + c.name;
  const std::string root = c.tree ? c.tree(name) : LargeScriptTree(name);
  const std::string directory = Work() + "/runs/" + name;
  fs::remove_all(directory);
  fs::create_directories(directory);
  const Fault fault = c.make(directory);
  const struct Undo {
    const std::function<void()>& undo;
    ~Undo() {
      if (undo) undo();
    }
  } undo{fault.undo};
  if (!fault.skip.empty()) GTEST_SKIP() << fault.skip;
  ProcessResult process = c.run ? c.run(directory, root) : RunIn(directory, Converter(), root, fault.shell_prefix);
  const Outcome outcome = OutcomeIn(directory, std::move(process));

  const std::string summary = c.left == Left::kNewPair ? CleanRunOf(root).process.err : "";
  EXPECT_EQ(outcome.process.exit_code, c.exit_code);
  // The trees hold only a few files: their missing-file lines come first.
  ExpectError(WithoutMissingFileLines(outcome.process.err), WithoutMissingFileLines(Expand(c.error, root, summary)));
  std::set<std::string> expected_files = kDatabases;
  expected_files.insert(c.others.begin(), c.others.end());
  EXPECT_EQ(outcome.files, expected_files) << "a temporary or lock file was left, or a database is missing";
  if (c.left == Left::kOlderPair) {
    EXPECT_EQ(outcome.process.out.find("complete."), std::string::npos) << outcome.process.out;
    EXPECT_TRUE(outcome.snx == kOlderSnx) << "snx.pdb was touched";
    EXPECT_TRUE(outcome.c18 == kOlderC18) << "c18.pdb was touched";
  } else {
    const CleanRun& clean = CleanRunOf(root);
    EXPECT_TRUE(outcome.snx == clean.snx) << "snx.pdb is not the whole new database";
    EXPECT_TRUE(outcome.c18 == clean.c18) << "c18.pdb is not the whole new database";
  }
  for (const std::string& other : c.others) {
    EXPECT_EQ(ReadBytes(directory + "/" + other), BytesOf("stale")) << other << " was touched";
  }
  if (c.check) c.check(directory);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedRun, ::testing::ValuesIn(FailureCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tarnpak::e2e
