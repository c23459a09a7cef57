// Compares download_file with the same download verified against a manifest
// line (size and BLAKE3-256 hash, as a launcher with a key built in fetches)
// and with the curl command-line tool on one URL: runs each in a child
// process of its own, in turn, and prints the median wall time of each, the
// cost of verifying, the ratios to the curl tool, and each one's peak
// resident memory. The manifest line is taken from a first, unmeasured
// download.
//
//   download_bench <url> <output-file> <runs> <expected-size>
//   download_bench --fetch <url> <output-file>   (the child that runs download_file)
//   download_bench --fetch-verified <url> <output-file> <size> <hash>   (verified)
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
#include <optional>
#include <string>
#include <vector>

#include "download.h"
#include "file_hash.h"
#include "listed_body.h"

extern char** environ;

namespace {

struct Run {
  double seconds;
  double processor_seconds;  // user and system time of the child
  long peak_kib;
};

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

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
  return {elapsed.count(), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
          usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Series {
  std::vector<double> seconds;
  std::vector<double> processor_seconds;
  long peak_kib = 0;

  void add(const Run& run) {
    seconds.push_back(run.seconds);
    processor_seconds.push_back(run.processor_seconds);
    peak_kib = std::max(peak_kib, run.peak_kib);
  }
};

// The verified download, as the launcher's fetch of a listed file makes it.
int fetch_verified(const char* url, const char* output, const char* size, const char* hash) {
  const std::optional<launcher::FileHash> parsed = launcher::parse_file_hash(hash);
  if (!parsed) {
    std::fprintf(stderr, "not a hash: %s\n", hash);
    return 2;
  }
  const launcher::ManifestFile line{"bench", std::strtoull(size, nullptr, 10), *parsed};
  launcher::ListedBody check(line);
  return launcher::fetch_url(url, output, &check, launcher::RunOptions{}) ==
                 launcher::DownloadResult::kStored
             ? 0
             : 1;
}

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
  std::printf("%-22s median %7.3f s  %8.1f MiB/s  processor %7.3f s  peak memory %6.1f MiB\n", name,
              seconds, mebibytes / seconds, median(series.processor_seconds),
              static_cast<double>(series.peak_kib) / 1024);
}

double ratio(const Series& over, const Series& under) {
  return median(over.seconds) / median(under.seconds);
}

// The line a manifest would list for the file at `url`, from one download.
std::string hash_of_download(const std::string& url, const std::string& output) {
  if (!download_file(url.c_str(), output.c_str(), launcher::RunOptions{})) {
    std::fprintf(stderr, "cannot download %s\n", url.c_str());
    std::exit(1);
  }
  const std::optional<launcher::FileDigest> digest = launcher::hash_file(output);
  std::filesystem::remove(output);
  if (!digest) {
    std::fprintf(stderr, "cannot hash %s\n", output.c_str());
    std::exit(1);
  }
  return launcher::file_hash_hex(digest->hash);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fetch")
    return download_file(argv[2], argv[3], launcher::RunOptions{}) ? 0 : 1;
  if (argc == 6 && std::string(argv[1]) == "--fetch-verified")
    return fetch_verified(argv[2], argv[3], argv[4], argv[5]);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <url> <output-file> <runs> <expected-size>\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1], output = argv[2];
  const int runs = std::atoi(argv[3]);
  const std::uintmax_t size = std::strtoumax(argv[4], nullptr, 10);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string hash = hash_of_download(url, output);
  Series ours, verified, tool;
  for (int i = 0; i < runs; ++i) {
    ours.add(measure({self, "--fetch", url, output}));
    check_size(output, size);
    verified.add(measure({self, "--fetch-verified", url, output, std::to_string(size), hash}));
    check_size(output, size);
    tool.add(measure({"curl", "--silent", "--show-error", "--fail", "--output", output, url}));
    check_size(output, size);
  }
  const double mebibytes = static_cast<double>(size) / (1024 * 1024);
  std::printf("%s: %.0f MiB, %d runs each, in turn\n", url.c_str(), mebibytes, runs);
  print("download_file", ours, mebibytes);
  print("download_file verified", verified, mebibytes);
  print("curl tool", tool, mebibytes);
  std::printf("cost of verifying (verified / download_file): %.3f\n", ratio(verified, ours));
  std::printf("ratio (download_file / curl tool): %.3f\n", ratio(ours, tool));
  std::printf("ratio (verified / curl tool): %.3f\n", ratio(verified, tool));
  return 0;
}
