// Compares extract_archive with Info-ZIP's unzip and with bsdtar on one zip
// archive: each unpacks it, in a child process of its own, into a fresh
// folder; they take turns, run after run. Beside them, the installation the
// launcher makes of its package (install_package: unpacked into a staging
// folder, moved into place, what it moved flushed before the version file),
// into a fresh folder and over an earlier copy of the same files,
// and extract_archive over an earlier copy too (the copy is made before the
// clock starts). Prints the median wall time of each and its ratio, the
// median CPU time (user and system) and its ratio -- steadier than wall time
// on a machine busy with other work -- and each one's peak resident memory.
// Ratios are extract_archive's time over the other's; the last lines give
// the installation's time over extract_archive's, fresh and as an update.
//
//   extract_bench <zip> <scratch-folder> <runs>
//   extract_bench --extract <zip>   (the child that runs extract_archive)
//   extract_bench --install <zip> <index>   (the child that runs install_package,
//                                            held to the package index in <index>)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "describe_zip.h"
#include "extract_archive.h"
#include "index_file.h"
#include "package_install.h"
#include "platform/time_zone.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  double seconds;
  double cpu_seconds;
  long peak_kib;
};

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs `arguments` (searched along PATH) in `folder` and measures it; any
// failure of the child ends the benchmark.
Run measure(const std::vector<std::string>& arguments, const fs::path& folder) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (error != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "extract_bench: %s failed\n", argv[0]);
    std::exit(1);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
          usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Tool {
  Tool(const char* tool_name, std::vector<std::string> tool_command, bool over_copy = false)
      : name(tool_name), command(std::move(tool_command)), over_earlier_copy(over_copy) {}

  const char* name;
  std::vector<std::string> command;
  bool over_earlier_copy;
  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  long peak_kib = 0;
};

void print_ratio(const char* what, const Tool& ours, const Tool& baseline) {
  std::printf("%-40s wall %5.2f  CPU %5.2f\n", what,
              median(ours.seconds) / median(baseline.seconds),
              median(ours.cpu_seconds) / median(baseline.cpu_seconds));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--extract") == 0) {
    // As the launcher program does before it unpacks anything.
    platform::pin_local_time_zone();
    return launcher::extract_archive(argv[2]) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--install") == 0) {
    platform::pin_local_time_zone();
    const launcher::PackageIndexParse index = launcher::read_package_index_file(argv[3]);
    return index.ok() && launcher::install_package(argv[2], index.index) ? 0 : 1;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <zip> <scratch-folder> <runs>\n", argv[0]);
    return 2;
  }
  const std::string zip = fs::absolute(argv[1]).string();
  const fs::path scratch = fs::path(argv[2]) / "extract-bench-run";
  const int runs = std::atoi(argv[3]);
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::vector<std::string> extract = {self, "--extract", zip};
  // The index is the publishing tool's, made once before the clock starts.
  const std::string index = (fs::path(argv[2]) / "extract-bench-index.txt").string();
  std::ofstream(index, std::ios::binary)
      << launcher::format_package_index(publish::describe_zip(zip));
  const std::vector<std::string> install = {self, "--install", zip, index};
  std::vector<Tool> tools = {{"extract_archive", extract},
                             {"unzip -o -q", {"unzip", "-o", "-q", zip}},
                             {"bsdtar -xf", {"bsdtar", "-xf", zip}},
                             {"install_package", install},
                             {"extract_archive, update", extract, true},
                             {"install_package, update", install, true}};
  for (int run = 0; run < runs; ++run) {
    for (std::size_t turn = 0; turn < tools.size(); ++turn) {
      // Each run starts with a different tool, so none always goes first.
      Tool& tool = tools[(turn + static_cast<std::size_t>(run)) % tools.size()];
      fs::remove_all(scratch);
      fs::create_directories(scratch);
      if (tool.over_earlier_copy)
        measure(extract, scratch);
      const Run measured = measure(tool.command, scratch);
      tool.seconds.push_back(measured.seconds);
      tool.cpu_seconds.push_back(measured.cpu_seconds);
      tool.peak_kib = std::max(tool.peak_kib, measured.peak_kib);
    }
  }
  fs::remove_all(scratch);

  const double ours = median(tools[0].seconds);
  const double ours_cpu = median(tools[0].cpu_seconds);
  std::printf("%-24s %10s %7s %10s %7s %12s\n", "", "wall (s)", "ratio", "CPU (s)", "ratio",
              "peak RSS");
  for (const Tool& tool : tools) {
    std::printf("%-24s %10.3f %7.2f %10.3f %7.2f %8ld KiB\n", tool.name, median(tool.seconds),
                ours / median(tool.seconds), median(tool.cpu_seconds),
                ours_cpu / median(tool.cpu_seconds), tool.peak_kib);
  }
  print_ratio("install_package / extract_archive, fresh", tools[3], tools[0]);
  print_ratio("install_package / extract_archive, update", tools[5], tools[4]);
  return 0;
}
