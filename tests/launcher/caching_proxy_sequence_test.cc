// Whole signed runs behind a real caching proxy (squid) on 127.0.0.1, set up
// as a campus runs one: it keeps every file it fetched for as long as the
// file's age lets it guess that it is still fresh, days for a file that had
// not changed for a month, and it asks the server again only when the client
// says "no-cache". The files are served as a static web server serves them,
// with their Last-Modified date and byte ranges of the archive.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "caching_proxy.h"
#include "distribution_names.h"
#include "file_content.h"
#include "http_test_server_io.h"
#include "launcher_fixture.h"
#include "sequence_run.h"
#include "signed_distribution.h"

namespace launcher_test {
namespace {

using test_support::CachingProxy;
using test_support::Reply;

// An HTTP date `days` days before now.
std::string http_date_days_ago(int days) {
  const std::time_t when = std::time(nullptr) - std::time_t{days} * 86400;
  std::tm parts{};
  ::gmtime_r(&when, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

struct Answer {
  std::string head;  // the status line and the headers
  std::string body;
};

// What a client is given through the proxy on `proxy_port` for `url` when it
// asks plainly, as a browser or a download tool does by default: no
// Cache-Control, no Pragma.
Answer plain_get(int proxy_port, const std::string& url) {
  const test_support::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const timeval limit{10, 0};
  const sockaddr_in address = test_support::loopback_address(proxy_port);
  if (fd.get() < 0 || ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
      ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "no connection to the proxy";
    return {};
  }
  const std::string host = url.substr(url.find("//") + 2, url.find('/', 7) - url.find("//") - 2);
  const std::string request =
      "GET " + url + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ADD_FAILURE() << "the proxy took no request";
      return {};
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string received;
  char buffer[16384];
  for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  const std::string::size_type end = received.find("\r\n\r\n");
  if (end == std::string::npos) {
    ADD_FAILURE() << "no answer from the proxy: " << received;
    return {};
  }
  return {received.substr(0, end), received.substr(end + 4)};
}

class CachingProxySequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CachingProxy::program().empty())
      GTEST_SKIP() << "squid is not installed (scripts/install-deps installs it)";
    cache_ = std::make_unique<CachingProxy>();
  }

  // Publishes `version` under `serial`, its files last changed `days` ago.
  void publish(const std::string& version, std::uint64_t serial, int days) {
    distribution_ = SignedDistribution::healthy(f, version);
    distribution_.serial = serial;
    const std::string modified = http_date_days_ago(days);
    for (const auto& [name, content] : distribution_.files) {
      Reply reply;
      reply.body = content;
      reply.headers = {{"Last-Modified", modified}};
      reply.ranges = name == launcher::kServerPackageArchive;
      f.server().set("/" + name, reply);
    }
    Reply manifest;
    manifest.body = distribution_.manifest_text(key_);
    manifest.headers = {{"Last-Modified", modified}};
    f.server().set(kManifestPath, manifest);
    served_ = {{kManifestPath, manifest.body}};
    for (const auto& [name, content] : distribution_.files) served_["/" + name] = content;
  }

  // A start through the proxy, which the system's settings name.
  test_support::SequenceResult start() {
    launcher::ManifestTrust trust;
    trust.keys.push_back(key_.public_key());
    launcher::RunOptions options = f.options();
    platform::SystemProxy settings;
    settings.from = platform::SystemProxy::From::kManual;
    settings.proxies = cache_->address();
    settings.bypass = "<-loopback>";
    options.system_proxy = [settings](const std::string&) { return settings; };
    return test_support::run_sequence(
        test_support::SequenceRun(f.start(), f.server().base_url(), options, trust));
  }

  std::string results() const {
    std::string text;
    for (const std::string& line : cache_->results()) text += "\n    " + line;
    return text;
  }

  LauncherFixture f;
  launcher::SecretKey key_ = new_key();
  SignedDistribution distribution_;
  std::map<std::string, std::string> served_;  // path -> body, as now published
  std::unique_ptr<CachingProxy> cache_;
};

// The participants behind the cache start the launcher every day; the survey
// team publishes an update, and the very next start installs it, although
// the cache holds every file of the version before and would hand it out
// again to anyone who does not ask past it.
TEST_F(CachingProxySequenceTest, AnUpdateIsInstalledAtTheNextStartThoughTheCacheHoldsTheOld) {
  publish("v1\n", 1, 30);
  f.expect_installed(start(), "v1\n");
  // An up-to-date start, as on every day after.
  ASSERT_EQ(start().exit_code, 0) << results();
  const std::map<std::string, std::string> old_files = served_;
  const std::vector<std::string> fetched = f.server().requests();
  ASSERT_FALSE(fetched.empty()) << results();

  publish("v2\n", 2, 0);
  // The control: this cache would hold the update back. Asked plainly for
  // any file the launcher fetched before, it answers with its copy of
  // version 1 and does not ask the server, which now serves version 2.
  f.server().clear_requests();
  for (const std::string& path : std::set<std::string>(fetched.begin(), fetched.end())) {
    const Answer cached = plain_get(cache_->port(), f.server().base_url() + path);
    EXPECT_EQ(cached.body, old_files.at(path)) << path << ":\n" << cached.head;
  }
  EXPECT_EQ(f.server().requests(), std::vector<std::string>{}) << results();

  std::filesystem::remove(f.record());
  f.expect_installed(start(), "v2\n");
  EXPECT_NE(f.support_log().find("updated by range from"), std::string::npos) << f.support_log();
  const std::vector<std::string> asked = f.server().requests();
  for (const char* path : {kManifestPath, kPackageVersionPath, kIndexPath, kPackagePath}) {
    EXPECT_NE(std::find(asked.begin(), asked.end(), path), asked.end())
        << path << " did not reach the server:" << results();
  }
}

}  // namespace
}  // namespace launcher_test
