// Whole runs as a server that keeps connections alive sees them: a
// cpp-httplib server on 127.0.0.1 serving the launcher fixture's files, which
// records for every request its path, the client's port (a port of its own
// for every connection the launcher opened) and the cache headers it sent.
#include <httplib.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "file_content.h"
#include "launcher_fixture.h"
#include "loopback_serving.h"
#include "package_index_file.h"
#include "sequence_run.h"

namespace launcher_test {
namespace {

using test_support::run_sequence;
using test_support::SequenceResult;

struct Seen {
  std::string path;
  int client_port = 0;
  std::string cache_control;
  std::string pragma;
};

class KeepAliveServer {
 public:
  explicit KeepAliveServer(std::map<std::string, std::string> files) : files_(std::move(files)) {
    server_.set_keep_alive_max_count(1000);
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back({request.path, request.remote_port, request.get_header_value("Cache-Control"),
                       request.get_header_value("Pragma")});
      const auto file = files_.find(request.path);
      if (file == files_.end()) {
        response.status = 404;
        return;
      }
      response.set_content(file->second, "application/octet-stream");
    });
    serving_ = std::make_unique<test_support::LoopbackServing>(server_, "http");
  }
  ~KeepAliveServer() { serving_.reset(); }

  std::string base_url() const { return serving_->base_url(); }
  void set(const std::string& path, std::string body) {
    const std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = std::move(body);
  }
  std::vector<Seen> seen() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  void forget() {
    const std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::vector<Seen> seen_;
  std::unique_ptr<test_support::LoopbackServing> serving_;
};

std::map<std::string, std::string> distribution(const LauncherFixture& f,
                                                const std::string& version) {
  const std::string package = f.package_zip(version, Archive::kGood);
  std::map<std::string, std::string> files = {{kLauncherVersionPath, "3\n"},
                                              {kPackageVersionPath, version},
                                              {kPackagePath, package},
                                              {kSharewarePath, LauncherFixture::shareware_zip()}};
  if (test_support::serves_index_to_keyless())
    files[kIndexPath] = test_support::package_index_text(package);
  return files;
}

std::set<int> connections_of(const std::vector<Seen>& seen) {
  std::set<int> ports;
  for (const Seen& request : seen) ports.insert(request.client_port);
  if (ports.size() > 1) {
    for (const Seen& request : seen)
      ADD_FAILURE() << request.path << " from port " << request.client_port;
  }
  return ports;
}

// A first install and an update each open one connection to the server, for
// every file they fetch.
TEST(ConnectionSequenceTest, EveryRequestOfARunGoesOverOneConnection) {
  LauncherFixture f;
  KeepAliveServer server(distribution(f, "v1\n"));
  const SequenceResult first = run_sequence({f.start(), server.base_url(), f.options()});
  ASSERT_EQ(first.exit_code, 0) << (first.alerts.empty() ? "" : first.alerts.front());
  const std::vector<Seen> installing = server.seen();
  ASSERT_EQ(installing.size(), 4u);
  EXPECT_EQ(connections_of(installing).size(), 1u);

  for (const auto& [path, body] : distribution(f, "v2\n")) server.set(path, body);
  server.forget();
  const SequenceResult update = run_sequence({f.start(), server.base_url(), f.options()});
  ASSERT_EQ(update.exit_code, 0);
  EXPECT_EQ(test_support::file_content(f.package() / "Version.txt"), "v2\n");
  const std::vector<Seen> updating = server.seen();
  ASSERT_EQ(updating.size(), 4u);
  EXPECT_EQ(connections_of(updating).size(), 1u);
}

// Every request tells a cache on the way to ask the server first, so that a
// copy the server has replaced is never the answer.
TEST(ConnectionSequenceTest, EveryRequestAsksCachesToRevalidate) {
  LauncherFixture f;
  KeepAliveServer server(distribution(f, "v1\n"));
  ASSERT_EQ(run_sequence({f.start(), server.base_url(), f.options()}).exit_code, 0);
  ASSERT_EQ(run_sequence({f.start(), server.base_url(), f.options(), {}}).exit_code, 0);
  const std::vector<Seen> seen = server.seen();
  ASSERT_GE(seen.size(), 6u);
  for (const Seen& request : seen) {
    EXPECT_EQ(request.cache_control, "no-cache") << request.path;
    EXPECT_EQ(request.pragma, "no-cache") << request.path;
  }
}

}  // namespace
}  // namespace launcher_test
