// Whole-run benchmark: times the converter as a user runs it, phase by
// phase, with its peak memory, against libjpeg-turbo decoding the same
// pictures and masks to greyscale in one process.
//
//   tarnpak_whole_run_bench --converter PATH --tree DIR [--stress-tree DIR]
//                           [--repeat N] [--work DIR]
//
// Phase boundaries come from the run's own console marks, read from a pipe
// as they are printed: the tool flushes every mark, so the time a mark
// arrives is the time its phase reached it.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "support/libjpeg_decode.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Processor time is steadier than wall time on a machine shared with others.
double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double SelfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// Console texts that end each phase, in run order, each searched for after
// the one before. The rewrite's last mark "w" is followed by its line end;
// the picture marks end with a line end too (a tree with missing pictures
// prints messages that end in line ends, so there the image and c18.pdb
// phases split only roughly).
constexpr const char* kPhaseEnds[] = {"get all string:", "o", "optimize:", "w\n", "convert image:", "\n", "complete."};
constexpr const char* kPhaseNames[] = {"start-up (tables)", "collect phase", "bank layout", "rewrite phase",
                                       "write snx.pdb", "image phase", "write c18.pdb", "prompt and exit"};
constexpr int kPhases = 8;

struct RunTiming {
  double total = 0;
  double phase[kPhases] = {};
  double cpu = 0;  // user + system seconds of the converter
  long peak_kib = 0;
  int exit_code = -1;
  size_t strings = 0;  // from the bank summary
};

RunTiming TimeRun(const std::string& converter, const std::string& root, const std::string& work) {
  fs::create_directories(work);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::perror("pipe"), std::exit(1);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(work.c_str()) != 0) _exit(126);
    dup2(pipe_fds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execl(converter.c_str(), converter.c_str(), root.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string out;
  Clock::time_point seen[kPhases];
  int next = 0;
  size_t from = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    const Clock::time_point now = Clock::now();
    out.append(buffer, static_cast<size_t>(n));
    while (next < kPhases - 1) {
      const size_t at = out.find(kPhaseEnds[next], from);
      if (at == std::string::npos) break;
      from = at + std::strlen(kPhaseEnds[next]);
      seen[next++] = now;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const Clock::time_point end = Clock::now();
  RunTiming timing;
  timing.total = Seconds(start, end);
  timing.peak_kib = usage.ru_maxrss;
  timing.cpu = CpuSeconds(usage);
  timing.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  seen[next] = end;
  for (int p = 0; p <= next; ++p) timing.phase[p] = Seconds(p == 0 ? start : seen[p - 1], seen[p]);
  const size_t count = out.find("count:");
  if (count != std::string::npos) timing.strings = std::strtoul(out.c_str() + count + 6, nullptr, 10);
  return timing;
}

std::vector<std::vector<uint8_t>> ReadPictures(const std::string& root) {
  std::vector<std::vector<uint8_t>> files;
  const auto catalogue = tarnpak::ImageCatalogue();
  for (size_t k = 0; k < catalogue.size(); ++k) {
    for (const char* suffix : {"m.c18", ".c18"}) {
      if (std::string(suffix) == "m.c18" && catalogue[k].name[0] != 'C') continue;
      if (std::string(suffix) == "m.c18" && k >= tarnpak::MaskImageRange().size()) continue;
      std::ifstream in(root + "/c18/" + catalogue[k].name + suffix, std::ios::binary);
      if (!in) continue;
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return files;
}

// libjpeg-turbo's default decode (integer transform, SIMD) to greyscale of
// every stream, from memory, into one reused buffer. Returns wall seconds and
// sets `cpu` to the processor seconds.
double TimeLibjpegDecode(const std::vector<std::vector<uint8_t>>& files, double& cpu) {
  std::vector<uint8_t> pixels(1 << 20);
  const double cpu_start = SelfCpuSeconds();
  const Clock::time_point start = Clock::now();
  for (const auto& file : files) {
    if (file.size() > 20) tarnpak::testing::DecodeGreyInto(std::span(file).subspan(20), pixels);
  }
  cpu = SelfCpuSeconds() - cpu_start;
  return Seconds(start, Clock::now());
}

template <typename T, typename Key>
T Median(std::vector<T> runs, Key key) {
  std::sort(runs.begin(), runs.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
  return runs[runs.size() / 2];
}

void PrintRun(const char* title, const RunTiming& t) {
  std::printf("\n%s: exit code %d, %zu strings pooled\n", title, t.exit_code, t.strings);
  std::printf("| phase | seconds |\n|---|---|\n");
  for (int p = 0; p < kPhases; ++p) std::printf("| %s | %.3f |\n", kPhaseNames[p], t.phase[p]);
  std::printf("| whole run (wall) | %.3f |\n", t.total);
  std::printf("| whole run (processor, user + system) | %.3f |\n", t.cpu);
  std::printf("peak memory (maximum resident set): %ld KiB = %.1f MiB\n", t.peak_kib, t.peak_kib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string converter, tree, stress_tree, work = "bench-work";
  int repeat = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--converter") converter = argv[i + 1];
    else if (flag == "--tree") tree = argv[i + 1];
    else if (flag == "--stress-tree") stress_tree = argv[i + 1];
    else if (flag == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--work") work = argv[i + 1];
  }
  if (converter.empty() || tree.empty()) {
    std::fputs("usage: tarnpak_whole_run_bench --converter PATH --tree DIR [--stress-tree DIR] [--repeat N] [--work DIR]\n",
               stderr);
    return 2;
  }
  converter = fs::absolute(converter).string();
  tree = fs::absolute(tree).string();

  std::vector<RunTiming> runs;
  for (int r = 0; r < repeat; ++r) runs.push_back(TimeRun(converter, tree, work + "/full"));
  const RunTiming full = Median(runs, [](const RunTiming& t) { return t.total; });
  std::vector<RunTiming> stress_runs;
  if (!stress_tree.empty()) {
    stress_tree = fs::absolute(stress_tree).string();
    for (int r = 0; r < repeat; ++r) stress_runs.push_back(TimeRun(converter, stress_tree, work + "/stress"));
  }

  long peak = 0;
  for (const RunTiming& t : runs) peak = std::max(peak, t.peak_kib);
  // The pictures are read only now: a child's peak resident set counts the
  // pages it shares with this process until it execs, so the converter runs
  // while this process is still small.
  std::vector<double> decodes, decode_cpus;
  size_t streams = 0;
  {
    const auto files = ReadPictures(tree);
    streams = files.size();
    for (int r = 0; r < repeat; ++r) {
      double cpu = 0;
      decodes.push_back(TimeLibjpegDecode(files, cpu));
      decode_cpus.push_back(cpu);
    }
  }
  const double decode = Median(decodes, [](double d) { return d; });
  const double decode_cpu = Median(decode_cpus, [](double d) { return d; });
  std::printf("libjpeg-turbo greyscale decode of %zu pictures and masks (median of %d): %.3f s wall, %.3f s processor\n",
              streams, repeat, decode, decode_cpu);
  PrintRun("full tree (median run)", full);
  std::printf("highest peak over %d runs: %.1f MiB (target: under 40 MiB)\n", repeat, peak / 1024.0);
  std::printf("whole run / libjpeg-turbo decode: %.2f wall, %.2f processor (target: at most 1.3)\n", full.total / decode,
              full.cpu / decode_cpu);

  if (!stress_tree.empty()) {
    const RunTiming stress = Median(stress_runs, [](const RunTiming& t) { return t.total; });
    PrintRun("stress tree (median run)", stress);
    auto scripts = [](const RunTiming& t) { return t.phase[1] + t.phase[2] + t.phase[3] + t.phase[4]; };
    const double full_scripts = scripts(full), stress_scripts = scripts(stress);
    std::printf("script phases (collect, layout, rewrite, snx.pdb): %.3f s for %zu strings, %.3f s for %zu strings: x%.1f time for x%.1f strings\n",
                full_scripts, full.strings, stress_scripts, stress.strings, stress_scripts / full_scripts,
                static_cast<double>(stress.strings) / static_cast<double>(std::max<size_t>(1, full.strings)));
  }
  return 0;
}
