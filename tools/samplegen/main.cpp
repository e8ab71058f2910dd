// tarnpak-samplegen OUT_DIR [--seed N] [--stress] [--scripts-only] [--small]
// tarnpak-samplegen --help | --version
//
// Writes a data tree shaped like a real game's: OUT_DIR/snx/<name>.snx for
// every ScriptCatalogue name and OUT_DIR/c18/<name>.c18 (with <name>m.c18
// masks for the leading run) for every ImageCatalogue name. The same seed
// gives the same bytes. --small writes the first two scripts (about 1,000
// bytes each) and the first two pictures (64 x 48) with their masks: a whole
// run in a few kilobytes, the seed of the fuzz targets.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "platform/version.h"
#include "samplegen/picture_generator.h"
#include "samplegen/script_generator.h"

namespace {

namespace fs = std::filesystem;
using tarnpak::samplegen::GeneratePictures;
using tarnpak::samplegen::GenerateScripts;
using tarnpak::samplegen::ScriptTreeOptions;

constexpr char kUsage[] = "usage: tarnpak-samplegen OUT_DIR [--seed N] [--stress [--stress-quarters N]] [--scripts-only] [--small]\n";
constexpr size_t kSmallTreeFiles = 2;       // scripts, and pictures
constexpr size_t kSmallScriptBytes = 1000;  // each, about

constexpr char kHelp[] =
    "\n"
    "Writes a game-like data tree into OUT_DIR (snx/NAME.snx for every script of\n"
    "the catalogue, c18/NAME.c18 for every picture, with masks) for tarnpak to\n"
    "convert. The same seed gives the same bytes.\n"
    "\n"
    "Options:\n"
    "  --seed N        the seed (default 1)\n"
    "  --stress        scripts with about 30,000 strings, in about 20 string banks\n"
    "  --stress-quarters N\n"
    "                  with --stress: N quarters (1 to 4, default 4) of its strings and bytes,\n"
    "                  so that 1, 2 and 4 show how a run's time grows with its size\n"
    "  --scripts-only  no pictures\n"
    "  --small         the first two scripts (about 1,000 bytes each) and pictures (64 x 48): fuzz seeds\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n";

// out_dir may be empty only when help or version is set, since those end the parsing at once.
struct Arguments {
  std::string out_dir;
  ScriptTreeOptions scripts;
  bool scripts_only = false;
  bool small = false;
  bool help = false;
  bool version = false;
};

// Returns false for a bad argument, which it has reported, and for a missing OUT_DIR, for which
// the caller's usage line is the only message. Arguments are taken in order: an error before
// --help still fails, while anything after --help is not looked at.
bool ParseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      args.help = true;
      return true;
    } else if (arg == "--version") {
      args.version = true;
      return true;
    } else if (arg == "--stress") {
      args.scripts.stress = true;
    } else if (arg == "--stress-quarters" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      // The value must be exactly one character from 1 to 4, so "04" and "10" are refused and the
      // subtraction below gives the number itself: '3' - '0' is 3.
      if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
        std::fprintf(stderr, "tarnpak-samplegen: --stress-quarters wants 1, 2, 3 or 4, not \"%s\"\n", argv[i]);
        return false;
      }
      args.scripts.stress_quarters = value[0] - '0';
    } else if (arg == "--scripts-only") {
      args.scripts_only = true;
    } else if (arg == "--small") {
      args.small = true;
      // Half of what --small does; Generate reads the flag again to cut the number of scripts and
      // pictures.
      args.scripts.target_bytes = kSmallScriptBytes;
    } else if (arg == "--seed" && i + 1 < argc) {
      char* end = nullptr;
      // strtoull sets errno on overflow but does not clear it, so an older error would look like a
      // bad seed.
      errno = 0;
      args.scripts.seed = std::strtoull(argv[++i], &end, 10);
      // Three cases: 18446744073709551616 overflows and sets errno, "12x" leaves end at the x, and
      // an empty value leaves end at its start, where *end is already the terminator.
      if (errno != 0 || *end != '\0' || end == argv[i]) {
        std::fprintf(stderr, "tarnpak-samplegen: --seed wants a decimal number, not \"%s\"\n", argv[i]);
        return false;
      }
    } else if (!arg.starts_with("--") && args.out_dir.empty()) {
      // Taken once: a second plain argument finds out_dir filled and goes to the error branch.
      args.out_dir = arg;
    } else {
      std::fprintf(stderr, "tarnpak-samplegen: unexpected argument \"%s\"\n", argv[i]);
      return false;
    }
  }
  return !args.out_dir.empty();
}

// Writes the whole file or reports why not.
void WriteFile(const fs::path& path, const std::string& bytes, size_t& total) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last buffered bytes, so the stream must be tested after it; a full disk
  // may show only here. The total grows only for a file that was written.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  total += bytes.size();
}

// Writes scripts first, then pictures. A failed write throws, which ends the run and leaves the
// files already written in place.
int Generate(const Arguments& args) {
  const fs::path root(args.out_dir);
  fs::create_directories(root / "snx");
  size_t script_bytes = 0;
  const auto scripts = GenerateScripts(args.scripts);
  const auto catalogue = tarnpak::ScriptCatalogue();
  // --small limits what is written, not what is generated: the scripts are all in memory by now.
  const size_t script_count = args.small ? std::min(kSmallTreeFiles, scripts.size()) : scripts.size();
  for (size_t i = 0; i < script_count; ++i) {
    // Script i takes the name at the same place in the catalogue, so the two sequences must keep
    // the same order.
    WriteFile(root / "snx" / (std::string(catalogue[i].name) + ".snx"), scripts[i], script_bytes);
  }
  std::printf("%zu scripts, %zu bytes\n", script_count, script_bytes);
  // Returns before the c18 directory is created.
  if (args.scripts_only) return 0;

  fs::create_directories(root / "c18");
  size_t picture_bytes = 0, pictures = 0;
  // Each file is written as the generator hands it over. The callback changes the two local totals
  // by reference, so they are printed only after the call. The limit counts pictures, not files:
  // two pictures with a mask each make pictures 4.
  GeneratePictures(
      args.scripts.seed,
      [&](const std::string& file_name, const std::string& bytes) {
        WriteFile(root / "c18" / file_name, bytes, picture_bytes);
        ++pictures;
      },
      args.small ? kSmallTreeFiles : 0);
  std::printf("%zu picture and mask files, %zu bytes\n", pictures, picture_bytes);
  return 0;
}

}  // namespace

// Exits with 0 on success, help or version, 1 when generating or writing throws, and 2 for bad
// arguments.
int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args.help) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (args.version) {
    std::printf("tarnpak-samplegen %s\n", tarnpak::kVersion);
    return 0;
  }
  // Also catches the errors create_directories throws, which derive from std::exception.
  try {
    return Generate(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarnpak-samplegen: %s\n", error.what());
    return 1;
  }
}
