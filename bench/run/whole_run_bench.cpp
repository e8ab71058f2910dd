// Whole-run benchmark: the converter as a user runs it, one process over a
// data tree with its output read from a pipe, against the yardstick process
// (libjpeg-turbo's single-core greyscale decode of the same streams, read
// from the same files), the two run in alternation so that both meet the
// same load of a shared machine. For each job count it reports the paired
// ratio (converter / yardstick of the same round, the median over rounds),
// the peak resident set, and the script phases alone in MB/s. A job count
// runs the converter with -j N; "all" runs it as it stands, with its default
// of every core.
//
//   tarnpak_whole_run_bench --converter PATH --yardstick PATH --tree DIR
//                           [--stress-tree DIR] [--scale-trees DIR,DIR,...]
//                           [--jobs 1,2,4,8,all] [--repeat N] [--work DIR]
//                           [--csv FILE] [--scripts-only]
//
// The script phases (reading the scripts, collect, bank layout, rewrite) end
// where the rewrite's closing line end reaches the pipe: the converter writes
// what it holds back right there, before snx.pdb. Their time is that moment less the
// same moment of a run over an empty tree, which leaves start-up, the tables
// and the threads out; the bytes are those of the tree's script files.
//
// --scale-trees gives trees that differ in size alone (the stress tree in
// quarters: tarnpak-samplegen --stress --stress-quarters N): their script
// phases in MB/s show whether the time per byte grows with the size.
// --scripts-only leaves out the whole runs and times the script phases alone.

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
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/catalogue.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct ProcessRun {
  double wall = 0;
  double cpu = 0;           // user + system seconds
  double scripts_end = -1;  // seconds from the start to the end of the rewrite phase
  long peak_kib = 0;
  int exit_code = -1;
};

// Runs `argv` in `directory` with standard input from /dev/null and standard
// error discarded, reading standard output from a pipe as it comes.
ProcessRun Run(const std::vector<std::string>& argv, const std::string& directory) {
  fs::create_directories(directory);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::perror("pipe"), std::exit(1);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    dup2(pipe_fds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  ProcessRun run;
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    // The rewrite phase ends with "w\n" after its last script, or with
    // "\n" after the missing-file message that stopped it.
    if (run.scripts_end < 0) {
      const size_t optimize = out.find("optimize:");
      if (optimize != std::string::npos &&
          (out.find("w\n", optimize) != std::string::npos || out.find(".\n\n", optimize) != std::string::npos)) {
        run.scripts_end = Seconds(start, Clock::now());
      }
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.wall = Seconds(start, Clock::now());
  run.cpu = CpuSeconds(usage);
  run.peak_kib = usage.ru_maxrss;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The bytes the script phases read: every script file the walk reaches.
double ScriptMegabytes(const std::string& tree) {
  uintmax_t bytes = 0;
  for (const tarnpak::CatalogueEntry& entry : tarnpak::ScriptCatalogue()) {
    std::error_code error;
    const uintmax_t size = fs::file_size(tree + "/snx/" + entry.name + ".snx", error);
    if (error) break;
    bytes += size;
  }
  return static_cast<double>(bytes) / 1e6;
}

struct Settings {
  std::string converter, yardstick, tree, stress_tree, work = "bench-work", csv;
  std::vector<std::string> jobs = {"1", "2", "4", "8", "all"}, scale_trees;
  int repeat = 5;
  bool scripts_only = false;
};

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  return items;
}

// "all" is the converter's own default, every core: no -j at all.
std::vector<std::string> ConverterArgs(const Settings& s, const std::string& jobs, const std::string& tree) {
  if (jobs == "all") return {s.converter, tree};
  return {s.converter, "-j", jobs, tree};
}

struct JobFigures {
  std::string jobs;
  std::vector<double> wall, cpu, yardstick_wall, yardstick_cpu, ratio, cpu_ratio, scripts, empty_scripts;
  long peak_kib = 0;
};

// Script phases of `tree` at one job count: the median over `repeat` runs,
// each paired with a run over the empty tree right after it.
double ScriptSeconds(const Settings& s, const std::string& jobs, const std::string& tree, const std::string& empty) {
  std::vector<double> seconds;
  for (int r = 0; r < s.repeat; ++r) {
    const ProcessRun run = Run(ConverterArgs(s, jobs, tree), s.work + "/scripts");
    const ProcessRun bare = Run(ConverterArgs(s, jobs, empty), s.work + "/empty");
    seconds.push_back(run.scripts_end - bare.scripts_end);
  }
  return Median(seconds);
}

void PrintWholeRuns(const Settings& s, const std::vector<JobFigures>& figures, double script_mb) {
  std::printf("full tree %s: %.2f MB of scripts; %d rounds, median of each figure, peak over the rounds\n",
              s.tree.c_str(), script_mb, s.repeat);
  std::printf("| jobs | converter wall s | yardstick wall s | paired ratio | converter cpu s | cpu ratio | "
              "script phases MB/s | peak MiB |\n|---|---|---|---|---|---|---|---|\n");
  std::FILE* csv = s.csv.empty() ? nullptr : std::fopen(s.csv.c_str(), "w");
  if (csv != nullptr) {
    std::fprintf(csv, "jobs,converter_wall_s,yardstick_wall_s,paired_ratio,converter_cpu_s,cpu_ratio,"
                      "script_phases_mb_per_s,peak_mib\n");
  }
  for (const JobFigures& f : figures) {
    const double scripts = Median(f.scripts);
    const double rate = scripts > 0 ? script_mb / scripts : 0;
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.0f | %.1f |\n", f.jobs.c_str(), Median(f.wall),
                Median(f.yardstick_wall), Median(f.ratio), Median(f.cpu), Median(f.cpu_ratio), rate,
                static_cast<double>(f.peak_kib) / 1024.0);
    if (csv != nullptr) {
      std::fprintf(csv, "%s,%.4f,%.4f,%.4f,%.4f,%.4f,%.1f,%.1f\n", f.jobs.c_str(), Median(f.wall),
                   Median(f.yardstick_wall), Median(f.ratio), Median(f.cpu), Median(f.cpu_ratio), rate,
                   static_cast<double>(f.peak_kib) / 1024.0);
    }
  }
  if (csv != nullptr) std::fclose(csv);
}

// The script phases alone at one job and at all: of the full tree, the
// stress tree and the trees of --scale-trees, in that order.
void ScriptPhases(const Settings& s, double script_mb, const std::string& empty) {
  std::vector<std::tuple<std::string, std::string, double>> trees = {{"full", s.tree, script_mb}};
  if (!s.stress_tree.empty()) {
    const std::string tree = fs::absolute(s.stress_tree).string();
    trees.emplace_back("stress", tree, ScriptMegabytes(tree));
  }
  for (const std::string& scale_tree : s.scale_trees) {
    const std::string tree = fs::absolute(scale_tree).string();
    trees.emplace_back(fs::path(tree).filename().string(), tree, ScriptMegabytes(tree));
  }
  if (trees.size() == 1 && !s.scripts_only) return;
  std::printf("\nscript phases alone (median of %d, each less a run over an empty tree):\n", s.repeat);
  std::printf("| tree | MB of scripts | jobs | seconds | MB/s |\n|---|---|---|---|---|\n");
  for (const std::string& jobs : {std::string("1"), std::string("all")}) {
    for (const auto& [name, tree, mb] : trees) {
      const double seconds = ScriptSeconds(s, jobs, tree, empty);
      std::printf("| %s | %.2f | %s | %.4f | %.0f |\n", name.c_str(), mb, jobs.c_str(), seconds, mb / seconds);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--scripts-only") {
      s.scripts_only = true;
      --i;
      continue;
    }
    if (i + 1 == argc) break;
    const std::string value = argv[i + 1];
    if (flag == "--converter")
      s.converter = value;
    else if (flag == "--yardstick")
      s.yardstick = value;
    else if (flag == "--tree")
      s.tree = value;
    else if (flag == "--stress-tree")
      s.stress_tree = value;
    else if (flag == "--scale-trees")
      s.scale_trees = Split(value);
    else if (flag == "--jobs")
      s.jobs = Split(value);
    else if (flag == "--repeat")
      s.repeat = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--work")
      s.work = value;
    else if (flag == "--csv")
      s.csv = value;
  }
  if (s.converter.empty() || s.yardstick.empty() || s.tree.empty()) {
    std::fputs("usage: tarnpak_whole_run_bench --converter PATH --yardstick PATH --tree DIR [--stress-tree DIR] "
               "[--scale-trees DIR,...] [--jobs 1,2,4,8,all] [--repeat N] [--work DIR] [--csv FILE] [--scripts-only]\n",
               stderr);
    return 2;
  }
  s.converter = fs::absolute(s.converter).string();
  s.yardstick = fs::absolute(s.yardstick).string();
  s.tree = fs::absolute(s.tree).string();
  s.work = fs::absolute(s.work).string();
  const std::string empty = s.work + "/empty-tree";
  fs::create_directories(empty + "/snx");
  fs::create_directories(empty + "/c18");

  // Rounds in alternation: every job count, each run followed by the yardstick.
  std::vector<JobFigures> figures(s.jobs.size());
  for (size_t j = 0; j < s.jobs.size(); ++j) figures[j].jobs = s.jobs[j];
  for (int r = 0; r < (s.scripts_only ? 0 : s.repeat); ++r) {
    for (JobFigures& f : figures) {
      const ProcessRun run = Run(ConverterArgs(s, f.jobs, s.tree), s.work + "/full");
      const ProcessRun yardstick = Run({s.yardstick, s.tree}, s.work + "/yardstick");
      const ProcessRun bare = Run(ConverterArgs(s, f.jobs, empty), s.work + "/empty");
      if (run.exit_code != 0 || yardstick.exit_code != 0) {
        std::fprintf(stderr, "a run failed: converter %d, yardstick %d\n", run.exit_code, yardstick.exit_code);
        return 1;
      }
      f.wall.push_back(run.wall);
      f.cpu.push_back(run.cpu);
      f.yardstick_wall.push_back(yardstick.wall);
      f.yardstick_cpu.push_back(yardstick.cpu);
      f.ratio.push_back(run.wall / yardstick.wall);
      f.cpu_ratio.push_back(run.cpu / yardstick.cpu);
      f.scripts.push_back(run.scripts_end - bare.scripts_end);
      f.peak_kib = std::max(f.peak_kib, run.peak_kib);
    }
  }

  const double script_mb = ScriptMegabytes(s.tree);
  if (!s.scripts_only) PrintWholeRuns(s, figures, script_mb);
  ScriptPhases(s, script_mb, empty);
  return 0;
}
