// The built tool as a user meets it: one table of command lines, each run
// as a process in a directory that holds two older databases, with its exit
// code, what it prints on each stream, and what became of those databases.
// The terminal rows run on a real pseudo-terminal whose locale is UTF-8.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/asset_paths.h"
#include "catalogue/catalogue.h"
#include "platform/file_system.h"
#include "platform/version.h"
#include "support/jpeg_fixtures.h"

namespace tarnpak {
namespace {

namespace fs = std::filesystem;

using testing::Bytes;

const std::string kOlderSnx = "older snx.pdb";
const std::string kOlderC18 = "older c18.pdb";

// "ファイルが見つかりません" as the run writes it, and as a UTF-8 terminal shows it.
const std::string kNotFoundSjis = "\x83t\x83@\x83"
                                  "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
const std::string kNotFoundUtf8 = "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4"
                                  "\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The data trees, made once: every script empty (a script of no
// instructions) and every picture and mask one small grey picture, so that
// a run over "sound" meets no problem at all; each other tree has one.
class Trees {
 public:
  Trees() {
    base_ = fs::temp_directory_path() / ("tarnpak-command-lines-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    const Bytes stream = testing::EncodeWithLibjpeg(Bytes(64, 128), 8, 8, 1, 90);
    const Bytes c18 = testing::MakeC18(stream);
    const std::string picture(c18.begin(), c18.end());
    for (const char* tree : {"sound", "missing-script", "missing-picture", "unknown-name"}) {
      const std::string root = (base_ / tree).string();
      for (const CatalogueEntry& entry : ScriptCatalogue()) WriteText(ToHostPath(ScriptPath(root, entry.name)), "");
      for (const CatalogueEntry& entry : ImageCatalogue()) {
        WriteText(ToHostPath(PicturePath(root, entry.name)), picture);
      }
      for (const CatalogueEntry& entry : MaskImageRange()) WriteText(ToHostPath(MaskPath(root, entry.name)), picture);
    }
    fs::remove(ToHostPath(ScriptPath(Root("missing-script"), "B01")));
    fs::remove(ToHostPath(PicturePath(Root("missing-picture"), "BG010")));
    // Opcode 24 names a script: one that the catalogue does not hold.
    WriteText(ToHostPath(ScriptPath(Root("unknown-name"), "A_D10")), std::string_view("\x18NOSUCH\0", 8));
  }
  ~Trees() { fs::remove_all(base_); }

  std::string Root(const std::string& tree) const { return (base_ / tree).string(); }
  fs::path Base() const { return base_; }

 private:
  fs::path base_;
};

const Trees& SharedTrees() {
  static const Trees trees;
  return trees;
}

enum class Stream : uint8_t { kPipe, kTerminal };
enum class Left : uint8_t { kOlder, kNew };  // the databases afterwards

struct Row {
  const char* name;
  // "@TREE" stands for that data tree's root, "@DIR" for the directory the
  // row runs in.
  std::vector<std::string> args;
  Stream stream;
  int exit_code;
  std::vector<std::string> out;  // texts standard output holds; {""} for none at all
  std::vector<std::string> err;  // texts standard error holds; {""} for none at all
  std::vector<std::string> out_lacks = {};
  Left left = Left::kOlder;
  std::string output_dir = "";  // where the databases go, under @DIR; empty for @DIR itself
};

struct Ran {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string Expand(const std::string& arg, const fs::path& dir) {
  if (arg == "@DIR" || arg.starts_with("@DIR/")) return dir.string() + arg.substr(4);
  if (arg.starts_with("@")) {
    const size_t slash = arg.find('/');
    return SharedTrees().Root(arg.substr(1, slash - 1)) + (slash == std::string::npos ? "" : arg.substr(slash));
  }
  return arg;
}

// In the child: the working directory, standard error to a file, the
// program. Only async-signal-safe calls between fork and exec.
struct Command {
  std::vector<char*> argv;
  std::vector<char*> envp;
};

[[noreturn]] void ExecTool(const char* dir, const char* err_path, const Command& command) {
  const int err = ::open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err < 0 || ::chdir(dir) != 0 || ::dup2(err, 2) < 0) ::_exit(126);
  ::execve(command.argv[0], command.argv.data(), command.envp.data());
  ::_exit(127);
}

int WaitFor(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard input from /dev/null, standard output to a file.
Ran RunThroughPipe(const fs::path& dir, const Command& command) {
  const std::string out_path = (dir.parent_path() / (dir.filename().string() + ".out")).string();
  const std::string err_path = (dir.parent_path() / (dir.filename().string() + ".err")).string();
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(126);
    ExecTool(dir.c_str(), err_path.c_str(), command);
  }
  Ran ran;
  ran.exit_code = WaitFor(child);
  ran.out = ReadText(out_path);
  ran.err = ReadText(err_path);
  return ran;
}

// Standard input and output on a pseudo-terminal in a UTF-8 locale, with
// no line-end translation and no echo, so that what is read from it is
// what the tool wrote. When the closing prompt appears, Enter is pressed.
Ran RunOnTerminal(const fs::path& dir, const Command& command) {
  const std::string err_path = (dir.parent_path() / (dir.filename().string() + ".err")).string();
  termios settings{};
  settings.c_iflag = ICRNL;
  settings.c_oflag = 0;
  settings.c_cflag = CS8 | CREAD;
  settings.c_lflag = ICANON;
  settings.c_cc[VMIN] = 1;
  cfsetispeed(&settings, B38400);
  cfsetospeed(&settings, B38400);
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, &settings, nullptr);
  if (child == 0) ExecTool(dir.c_str(), err_path.c_str(), command);
  Ran ran;
  if (child < 0) return ran;
  bool pressed = false;
  char buffer[4096];
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0) break;  // a minute without output: the tool hangs
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the tool has closed its side
    ran.out.append(buffer, static_cast<size_t>(got));
    if (!pressed && ran.out.ends_with("press any key")) {
      pressed = ::write(terminal, "\n", 1) == 1;
    }
  }
  ::kill(child, SIGKILL);  // nothing, unless it hung
  ran.exit_code = WaitFor(child);
  ::close(terminal);
  ran.err = ReadText(err_path);
  return ran;
}

// Every row runs in a UTF-8 locale: only a terminal may turn the run's
// texts into UTF-8, never a pipe.
Ran RunRow(const Row& row, const fs::path& dir) {
  std::vector<std::string> args{TARNPAK_EXE};
  for (const std::string& arg : row.args) args.push_back(Expand(arg, dir));
  std::vector<std::string> environment{"LANG=C.UTF-8"};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry = *variable;
    if (!entry.starts_with("LANG=") && !entry.starts_with("LC_ALL=") && !entry.starts_with("LC_CTYPE=")) {
      environment.emplace_back(entry);
    }
  }
  Command command;
  for (std::string& arg : args) command.argv.push_back(arg.data());
  command.argv.push_back(nullptr);
  for (std::string& entry : environment) command.envp.push_back(entry.data());
  command.envp.push_back(nullptr);
  return row.stream == Stream::kTerminal ? RunOnTerminal(dir, command) : RunThroughPipe(dir, command);
}

void ExpectHolds(const std::string& stream, const std::string& text, const std::vector<std::string>& wanted,
                 const char* which) {
  for (const std::string& part : wanted) {
    if (part.empty()) {
      EXPECT_EQ(text, "") << which << " should be empty";
    } else {
      EXPECT_NE(text.find(part), std::string::npos) << which << " lacks: " << part << "\n" << stream << ":\n" << text;
    }
  }
}

const std::string kUsageLine = "usage: tarnpak [OPTIONS] DATA_ROOT (tarnpak --help lists the options)\n";

std::vector<Row> Rows() {
  using enum Stream;
  const std::string sound = SharedTrees().Root("sound");
  return {
      {"NoArgument", {}, kPipe, 1, {"tarnpak  Version.0.01\nusage : tarnpak snx_path\n\n"}, {""}},
      {"Help",
       {"-h"},
       kPipe,
       0,
       {"usage: tarnpak [OPTIONS] DATA_ROOT\n", "--output-dir DIR", "--strict", "--no-wait", "--console MODE",
        "Exit codes:"},
       {""}},
      {"Version", {"--version"}, kPipe, 0, {std::string("tarnpak ") + kVersion + "\n"}, {""}},
      {"TypoInTheRoot",
       {"@sound-x"},
       kPipe,
       1,
       {""},
       {"tarnpak: data root \"" + sound +
        "-x\" does not exist; a data root is the folder that holds the game's snx "
        "folder"}},
      {"SnxFolderAsRoot",
       {"@sound/snx"},
       kPipe,
       1,
       {""},
       {"data root \"" + sound +
        "/snx\" holds neither an snx nor a c18 folder (it is one of them: give the folder "
        "above it)"}},
      {"FileAsRoot",
       {"@sound/snx/A_D10.snx"},
       kPipe,
       1,
       {""},
       {"data root \"" + sound + "/snx/A_D10.snx\" is not a directory"}},
      {"ExtraArgument",
       {"@sound", "extra"},
       kPipe,
       1,
       {""},
       {"tarnpak: one data root only: \"" + sound + "\", then \"extra\"\n" + kUsageLine}},
      {"UnknownOption", {"--strct", "@sound"}, kPipe, 1, {""}, {"tarnpak: unknown option \"--strct\"\n" + kUsageLine}},
      {"MissingOutputDirectory", {"-o", "@DIR/nowhere", "@sound"}, kPipe, 1, {""}, {"/nowhere\" does not exist\n"}},
      {"UnwritableOutputDirectory",
       {"--output-dir", "@DIR/locked", "--no-wait", "@sound"},
       kPipe,
       1,
       {""},
       {"tarnpak: cannot take the lock \"", "/locked/tarnpak.lock\" of \"", "nothing was changed\n"},
       {},
       Left::kOlder,
       "locked"},
      {"OutputDirectory",
       {"--no-wait", "-o", "@DIR/out", "@sound"},
       kPipe,
       0,
       {"get all string:", "complete.\n"},
       {"tarnpak: converted 162 of 162 scripts, 1 string bank, 416 of 416 pictures; wrote ", "/out/snx.pdb and "},
       {"press any key"},
       Left::kNew,
       "out"},
      {"StrictMissingScript",
       {"--strict", "@missing-script"},
       kPipe,
       1,
       {kNotFoundSjis + ".\n"},
       {"/missing-script/snx/B01.snx: no such file; the script walks stop here: 16 of 162 scripts converted\n",
        "tarnpak: --strict: 1 missing file (each reported above); snx.pdb and c18.pdb are left as they were\n"},
       {"complete."}},
      {"StrictMissingPicture",
       {"--strict", "@missing-picture"},
       kPipe,
       1,
       {kNotFoundSjis + "["},
       {"/missing-picture/c18/BG010.c18: no such file; the picture walk stops here: 58 of 416 pictures converted\n",
        "tarnpak: --strict: 1 missing file (each reported above)"},
       {"complete."}},
      {"StrictUnknownName",
       {"--strict", "@unknown-name"},
       kPipe,
       1,
       {"\x96\xA2\x92m\x82\xCCSNX\x96\xBC\x82\xC5\x82\xB7[NOSUCH]\n"},
       {"/unknown-name/snx/A_D10.snx: offset 0x0000: unknown script name \"NOSUCH\", written as 0\n",
        "tarnpak: --strict: 1 unknown name (each reported above)"},
       {"complete."}},
      {"MissingScriptWithoutStrict",
       {"@missing-script"},
       kPipe,
       0,
       {kNotFoundSjis, "complete.\npress any key"},
       {"B01.snx: no such file", "tarnpak: incomplete: converted 16 of 162 scripts"},
       {kNotFoundUtf8},
       Left::kNew},
      {"ForcedUtf8ThroughAPipe",
       {"--console=utf-8", "@missing-script"},
       kPipe,
       0,
       {kNotFoundUtf8 + ".\n"},
       {"incomplete"},
       {kNotFoundSjis},
       Left::kNew},
      {"NoWaitOnATerminal",
       {"--no-wait", "@missing-script"},
       kTerminal,
       0,
       {"get all string:" + std::string(17, '.') + kNotFoundUtf8 + ".\no", "convert image:m", "\ncomplete.\n"},
       {"incomplete"},
       {kNotFoundSjis, "press any key"},
       Left::kNew},
      {"PromptOnATerminal",
       {"@missing-script"},
       kTerminal,
       0,
       {kNotFoundUtf8, "complete.\npress any key"},
       {"incomplete"},
       {kNotFoundSjis},
       Left::kNew},
      {"ForcedSjisOnATerminal",
       {"--console=sjis", "--no-wait", "@missing-script"},
       kTerminal,
       0,
       {kNotFoundSjis},
       {"incomplete"},
       {kNotFoundUtf8},
       Left::kNew},
  };
}

// Names the row where CTest lists the case.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class CommandLineTable : public ::testing::TestWithParam<Row> {};

TEST_P(CommandLineTable, ExitCodeStreamsAndTheOlderDatabases) {
  const Row& row = GetParam();
  const fs::path dir = SharedTrees().Base() / "runs" / row.name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteText(dir / "snx.pdb", kOlderSnx);
  WriteText(dir / "c18.pdb", kOlderC18);
  const fs::path output = row.output_dir.empty() ? dir : dir / row.output_dir;
  if (output != dir) {
    WriteText(output / "snx.pdb", kOlderSnx);
    WriteText(output / "c18.pdb", kOlderC18);
  }
  // Root may write anywhere: there the directory is read-only by a mount
  // of its own, which nobody can write into.
  const bool read_only = std::string(row.name) == "UnwritableOutputDirectory";
  if (read_only &&
      std::system(("mount --bind '" + output.string() + "' '" + output.string() + "' && mount -o remount,bind,ro '" +
                   output.string() + "' '" + output.string() + "' 2>/dev/null")
                      .c_str()) != 0) {
    fs::permissions(output, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (::geteuid() == 0) GTEST_SKIP() << "running as root without a read-only bind mount";
  }

  const Ran ran = RunRow(row, dir);

  if (read_only) {
    (void)std::system(("umount '" + output.string() + "' 2>/dev/null").c_str());
    fs::permissions(output, fs::perms::owner_all, fs::perm_options::add);
  }
  EXPECT_EQ(ran.exit_code, row.exit_code) << ran.err;
  ExpectHolds("standard output", ran.out, row.out, "standard output");
  ExpectHolds("standard error", ran.err, row.err, "standard error");
  for (const std::string& part : row.out_lacks) {
    EXPECT_EQ(ran.out.find(part), std::string::npos) << "standard output holds: " << part << "\n" << ran.out;
  }
  if (row.left == Left::kOlder) {
    EXPECT_EQ(ReadText(output / "snx.pdb"), kOlderSnx);
    EXPECT_EQ(ReadText(output / "c18.pdb"), kOlderC18);
  } else {
    EXPECT_TRUE(ReadText(output / "snx.pdb").starts_with("PalmTARN snx File"));
    EXPECT_TRUE(ReadText(output / "c18.pdb").starts_with("PalmTARN c18 File"));
  }
  if (output != dir) {  // the current directory is never the output place then
    EXPECT_EQ(ReadText(dir / "snx.pdb"), kOlderSnx);
    EXPECT_EQ(ReadText(dir / "c18.pdb"), kOlderC18);
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = output == dir
                                                ? std::vector<std::string>{"c18.pdb", "snx.pdb"}
                                                : std::vector<std::string>{"c18.pdb", row.output_dir, "snx.pdb"};
  EXPECT_EQ(names, expected) << "the run left a file behind or made a directory";
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTable, ::testing::ValuesIn(Rows()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tarnpak
