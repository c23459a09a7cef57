// A package from a server that breaks every connection after a fixed number
// of body bytes: the launcher's download (retries and resuming as the
// launcher has them, held to the package's manifest line) against it, once
// with a server that names its file (an ETag, ranges honoured) and once with
// one that does not, so nothing can be resumed. Prints, for each, whether the
// file arrived whole, the body bytes the server sent in total (on the
// loopback, where the server closes only after its bytes went out, also the
// bytes received), their ratio to the package's size, the wall time, the
// part of it spent in the pauses between attempts, and the processor time.
//
//   resume_bench <output-file> [package-MiB] [cut-every-MiB]
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "download_retries.h"
#include "file_hash.h"
#include "listed_body.h"

namespace {

constexpr char kPath[] = "/Halvory-Win32.zip";
constexpr char kEtag[] = "\"package-1\"";

std::string random_bytes(std::size_t size) {
  std::mt19937_64 random(13);
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  return bytes;
}

// Serves `body` at kPath; every answer's body stops after `cut_every` bytes,
// closing the connection. With `names_file` the answer carries an ETag, and
// cpp-httplib answers a Range with its part (206).
class CuttingServer {
 public:
  CuttingServer(const std::string& body, std::size_t cut_every, bool names_file)
      : server_(std::make_unique<httplib::Server>()) {
    server_->Get(kPath, [this, &body, cut_every, names_file](const httplib::Request&,
                                                             httplib::Response& response) {
      if (names_file)
        response.set_header("ETag", kEtag);
      auto sent_here = std::make_shared<std::size_t>(0);
      response.set_content_provider(
          body.size(), "application/octet-stream",
          [this, &body, cut_every, sent_here](std::size_t offset, std::size_t length,
                                              httplib::DataSink& sink) {
            const std::size_t piece = std::min({length, cut_every - *sent_here, kPieceBytes});
            if (piece == 0 || !sink.write(body.data() + offset, piece))
              return false;  // closes the connection short of its length
            *sent_here += piece;
            sent_ += piece;
            return true;
          });
    });
    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
      std::fprintf(stderr, "cannot bind a port\n");
      std::exit(1);
    }
    url_ = "http://127.0.0.1:" + std::to_string(port) + kPath;
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~CuttingServer() {
    server_->stop();
    thread_.join();
  }
  CuttingServer(const CuttingServer&) = delete;
  CuttingServer& operator=(const CuttingServer&) = delete;

  const std::string& url() const { return url_; }
  std::size_t sent() const { return sent_.load(); }

 private:
  static constexpr std::size_t kPieceBytes = 256 * 1024;

  std::unique_ptr<httplib::Server> server_;
  std::atomic<std::size_t> sent_{0};
  std::string url_;
  std::thread thread_;
};

double processor_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void run(const char* name, const std::string& body, const launcher::ManifestFile& line,
         std::size_t cut_every, bool names_file, const std::string& output) {
  std::filesystem::remove(output);
  CuttingServer server(body, cut_every, names_file);
  using Clock = std::chrono::steady_clock;
  Clock::duration paused{};
  Clock::time_point pause_began;
  int attempts = 1;
  const double processor_before = processor_seconds();
  const Clock::time_point began = Clock::now();
  const launcher::DownloadAttempt last = launcher::fetch_retrying(
      server.url().c_str(), output.c_str(),
      [&line] { return std::make_unique<launcher::ListedBody>(line); }, launcher::RunOptions{},
      [&](int, std::optional<std::chrono::milliseconds> pause) {
        if (pause) {
          pause_began = Clock::now();
        } else {
          paused += Clock::now() - pause_began;
          ++attempts;
        }
      });
  const std::chrono::duration<double> wall = Clock::now() - began;
  const double processor = processor_seconds() - processor_before;
  const bool whole = last.result == launcher::DownloadResult::kStored &&
                     std::filesystem::exists(output) &&
                     std::filesystem::file_size(output) == body.size();
  std::printf("%s: %s after %d attempts\n", name, whole ? "complete" : "NOT complete", attempts);
  std::printf("  bytes sent, received  %zu (%.1f MiB)\n", server.sent(),
              static_cast<double>(server.sent()) / (1024 * 1024));
  std::printf("  ratio to the package  %.3f (goal: at most 1.05 for a complete download)\n",
              static_cast<double>(server.sent()) / static_cast<double>(body.size()));
  std::printf("  time                  %.2f s, of it %.2f s in pauses between attempts\n",
              wall.count(), std::chrono::duration<double>(paused).count());
  std::printf("  processor time        %.2f s\n", processor);
  std::filesystem::remove(output);
  std::filesystem::remove(output + ".part");
  std::filesystem::remove(output + ".part.resume");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s <output-file> [package-MiB] [cut-every-MiB]\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  const std::size_t mebibyte = 1024 * 1024;
  const std::size_t size = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200) * mebibyte;
  const std::size_t cut_every = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20) * mebibyte;
  if (size == 0 || cut_every == 0) {
    std::fprintf(stderr, "sizes must be positive\n");
    return 2;
  }
  const std::string body = random_bytes(size);
  launcher::FileHasher hasher;
  hasher.update(body.data(), body.size());
  const launcher::FileDigest digest = hasher.finish();
  const launcher::ManifestFile line{"Halvory-Win32.zip", digest.size, digest.hash};
  std::printf("package %zu MiB, the connection broken after every %zu MiB of body\n",
              size / mebibyte, cut_every / mebibyte);
  run("a server that names its file (resumed)", body, line, cut_every, true, output);
  run("a server that does not name its file (started over)", body, line, cut_every, false, output);
  return 0;
}
