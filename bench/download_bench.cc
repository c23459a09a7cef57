// Compares download_file with the curl command-line tool on one URL: runs
// each in a child process of its own, alternating, and prints the median
// wall time of each, their ratio, and each one's peak resident memory.
//
//   download_bench <url> <output-file> <runs> <expected-size>
//   download_bench --fetch <url> <output-file>   (the child that runs download_file)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "download.h"

extern char** environ;

namespace {

struct Run {
  double seconds;
  long peak_kib;
};

// Starts `arguments` (searched along PATH), waits for it, and measures it;
// any failure of the child ends the benchmark.
Run measure(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Series {
  std::vector<double> seconds;
  long peak_kib = 0;

  void add(const Run& run) {
    seconds.push_back(run.seconds);
    peak_kib = std::max(peak_kib, run.peak_kib);
  }
};

void check_size(const std::string& path, std::uintmax_t expected) {
  const std::uintmax_t size = std::filesystem::file_size(path);
  if (size != expected) {
    std::fprintf(stderr, "%s holds %ju bytes, not %ju\n", path.c_str(), size, expected);
    std::exit(1);
  }
  std::filesystem::remove(path);
}

void print(const char* name, const Series& series, double mebibytes) {
  const double seconds = median(series.seconds);
  std::printf("%-14s median %7.3f s  %8.1f MiB/s  peak memory %6.1f MiB\n", name, seconds,
              mebibytes / seconds, static_cast<double>(series.peak_kib) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fetch")
    return download_file(argv[2], argv[3]) ? 0 : 1;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <url> <output-file> <runs> <expected-size>\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1], output = argv[2];
  const int runs = std::atoi(argv[3]);
  const std::uintmax_t size = std::strtoumax(argv[4], nullptr, 10);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  Series ours, tool;
  for (int i = 0; i < runs; ++i) {
    ours.add(measure({self, "--fetch", url, output}));
    check_size(output, size);
    tool.add(measure({"curl", "--silent", "--show-error", "--fail", "--output", output, url}));
    check_size(output, size);
  }
  const double mebibytes = static_cast<double>(size) / (1024 * 1024);
  std::printf("%s: %.0f MiB, %d runs each, alternating\n", url.c_str(), mebibytes, runs);
  print("download_file", ours, mebibytes);
  print("curl tool", tool, mebibytes);
  std::printf("ratio (download_file / curl tool): %.3f\n",
              median(ours.seconds) / median(tool.seconds));
  return 0;
}
