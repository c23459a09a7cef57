// Every download of the launcher against every way a server can answer
// badly, run in this process so that stalls can be given up quickly and the
// server can be taken away at the exact step of the run. Each case checks the
// message and exit code, that no file of the start folder was replaced by a
// partial or wrong one, and that the next run against a healthy server
// installs the newest package and starts the client.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "file_content.h"
#include "folder_tree.h"
#include "launcher_fixture.h"
#include "package_index_file.h"
#include "sequence_run.h"

namespace fault_test {
namespace {

using test_support::run_sequence;
using test_support::SequenceResult;
using test_support::StepHook;

namespace fs = std::filesystem;
using launcher_test::Archive;
using launcher_test::LauncherFixture;
using test_support::file_content;
using test_support::HttpTestServer;
using test_support::Reply;

using test_support::kCaptionChecking;
using test_support::kCaptionPackage;
using test_support::kCaptionShareware;
using test_support::kMessageCannotCheck;
using test_support::kMessageCannotVerify;
using test_support::kMessageNoLatestVersion;
using test_support::kMessageNoPackage;
using test_support::kMessageNoShareware;
// Nothing but these five is ever to be asked for; the unzip tool of old
// installations least of all.
const char* const kOtherPath = "/unzip.exe";
const std::set<std::string> kKnownPaths = {
    launcher_test::kLauncherVersionPath, launcher_test::kPackageVersionPath,
    launcher_test::kIndexPath, launcher_test::kPackagePath, launcher_test::kSharewarePath};

// Every download of a case runs under this time-out, the healthy ones too: it
// must outlast the first byte of a healthy answer on a loaded machine under
// the sanitizers (300 ms did not), while keeping the stalled cases short.
constexpr auto kStallTimeout = std::chrono::milliseconds(2000);
// Failures are tried again as in a real run, only without the pauses.
constexpr auto kRetryPause = std::chrono::milliseconds(1);

enum class Download { kLauncherVersion, kPackageVersion, kIndex, kPackage, kShareware, kOther };
enum class Answer { k404, k500, k302, kEmpty, kCutOff, kStall, kRefused };
// A first run finds an empty start folder; an update run finds the complete
// installation of version v1 that a healthy run left, while the server has v2.
enum class Start { kFirstRun, kUpdateRun };

struct Case {
  Download download;
  Answer answer;
  Start start;
};

const char* name_of(Download d) {
  static const char* const names[] = {"LauncherVersion", "PackageVersion", "Index",
                                      "Package",         "Shareware",      "Other"};
  return names[static_cast<int>(d)];
}
const char* name_of(Answer a) {
  static const char* const names[] = {"404",    "500",   "302",    "Empty200",
                                      "CutOff", "Stall", "Refused"};
  return names[static_cast<int>(a)];
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  return std::string(name_of(c.download)) + "_" + name_of(c.answer) +
         (c.start == Start::kFirstRun ? "_FirstRun" : "_UpdateRun");
}

// The package version file is fetched only when a package is installed, the
// shareware archive only while none was fetched before.
std::vector<Case> cases() {
  const Answer answers[] = {Answer::k404,    Answer::k500,   Answer::k302,    Answer::kEmpty,
                            Answer::kCutOff, Answer::kStall, Answer::kRefused};
  std::vector<Case> all;
  for (Answer a : answers) {
    all.push_back({Download::kLauncherVersion, a, Start::kFirstRun});
    all.push_back({Download::kLauncherVersion, a, Start::kUpdateRun});
    all.push_back({Download::kPackageVersion, a, Start::kUpdateRun});
    all.push_back({Download::kIndex, a, Start::kFirstRun});
    // An update run asks for the package version first, which a refusing
    // server fails already.
    if (a != Answer::kRefused)
      all.push_back({Download::kIndex, a, Start::kUpdateRun});
    all.push_back({Download::kPackage, a, Start::kFirstRun});
    all.push_back({Download::kPackage, a, Start::kUpdateRun});
    all.push_back({Download::kShareware, a, Start::kFirstRun});
    // A refusal cannot single out one path of a server that answers the rest.
    if (a != Answer::kRefused)
      all.push_back({Download::kOther, a, Start::kFirstRun});
  }
  return all;
}

const char* path_of(Download d) {
  switch (d) {
    case Download::kLauncherVersion:
      return launcher_test::kLauncherVersionPath;
    case Download::kPackageVersion:
      return launcher_test::kPackageVersionPath;
    case Download::kIndex:
      return launcher_test::kIndexPath;
    case Download::kPackage:
      return launcher_test::kPackagePath;
    case Download::kShareware:
      return launcher_test::kSharewarePath;
    case Download::kOther:
      break;
  }
  return kOtherPath;
}

// The step of the run right before the download, where a refusing server is
// taken away ("" for the first download: no server at all).
std::string refusal_step(Download d) {
  switch (d) {
    case Download::kPackageVersion:
    case Download::kIndex:
      return std::string("stop:") + kCaptionChecking;
    case Download::kPackage:
      return std::string("start:") + kCaptionPackage;
    case Download::kShareware:
      return std::string("start:") + kCaptionShareware;
    default:
      return "";
  }
}

Reply bad_answer(Answer a, const std::string& good_body) {
  Reply r;
  r.body = good_body;
  switch (a) {
    case Answer::k404:
      r.status = 404;
      r.body = "<html>not found</html>";
      break;
    case Answer::k500:
      r.status = 500;
      r.body = "<html>server error</html>";
      break;
    case Answer::k302:
      r.status = 302;
      r.body = "<html>moved to <a href=\"/moved\">here</a></html>";
      r.headers = {{"Location", "/moved"}};
      break;
    case Answer::kEmpty:
      r.body.clear();
      break;
    case Answer::kCutOff:
      r.fault = Reply::Fault::kCutOff;
      break;
    case Answer::kStall:
      r.fault = Reply::Fault::kStall;
      break;
    case Answer::kRefused:
      break;
  }
  return r;
}

struct Ending {
  const char* message = nullptr;  // null: none
  int exit_code = 0;
  bool client_started = false;
};

Ending expected_ending(const Case& c) {
  switch (c.download) {
    case Download::kLauncherVersion:
      // An empty answer stores nothing, so an earlier file is read again.
      if (c.answer == Answer::kEmpty && c.start == Start::kUpdateRun)
        return {nullptr, 0, true};
      return {kMessageCannotCheck, 0, false};
    case Download::kPackageVersion:
      return {kMessageNoLatestVersion, 1, false};
    case Download::kIndex:
      // An empty index is no index: it cannot vouch for the package.
      if (c.answer == Answer::kEmpty)
        return {kMessageCannotVerify, 1, false};
      // A server without an index is one that a launcher which verifies
      // nothing still installs from, by the archive alone.
      if (c.answer == Answer::k404)
        return {nullptr, 0, true};
      return {kMessageNoPackage, 1, false};
    case Download::kPackage:
      return {kMessageNoPackage, 1, false};
    case Download::kShareware:
      return {kMessageNoShareware, 1, false};
    case Download::kOther:
      break;
  }
  return {nullptr, 0, true};
}

Reply good(std::string body) {
  Reply r;
  r.body = std::move(body);
  return r;
}

class DownloadFaultTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    f.options().timeouts = {std::chrono::seconds(5), kStallTimeout};
    f.options().retry.first_pause = kRetryPause;
  }

  // A fresh server that serves `version` of everything.
  std::unique_ptr<HttpTestServer> healthy_server(const std::string& version) {
    auto server = std::make_unique<HttpTestServer>();
    server->set(launcher_test::kLauncherVersionPath, good("3\r\n"));
    server->set(launcher_test::kPackageVersionPath, good(version));
    const std::string package = f.package_zip(version, Archive::kGood);
    server->set(launcher_test::kPackagePath, good(package));
    if (test_support::serves_index_to_keyless())
      server->set(launcher_test::kIndexPath, good(test_support::package_index_text(package)));
    server->set(launcher_test::kSharewarePath, good(LauncherFixture::shareware_zip()));
    return server;
  }

  void expect_only_known_requests(const std::vector<std::string>& requests) {
    for (const std::string& path : requests)
      EXPECT_EQ(kKnownPaths.count(path), 1u) << "the launcher asked for " << path;
  }

  // A healthy run from the current state; returns the start folder after it.
  FolderTree expect_healthy_run() {
    fs::remove(f.record());
    auto server = healthy_server("v2\n");
    const SequenceResult run = run_sequence({f.start(), server->base_url(), f.options()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.alerts.empty()) << run.alerts.front();
    EXPECT_EQ(file_content(f.record()), f.expected_record());
    EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
    EXPECT_EQ(file_content(f.package() / "id1" / "pak0.pak"), launcher_test::kSharewarePak);
    expect_only_known_requests(server->requests());
    return snapshot(f.start());
  }

  // What a healthy server sends for the download; a cut-off or stalled answer
  // sends the first half of it.
  std::string good_body(Download d) const {
    switch (d) {
      case Download::kLauncherVersion:
        return "3\r\n";
      case Download::kPackageVersion:
        return "v2\n";
      case Download::kIndex:
        return test_support::package_index_text(f.package_zip("v2\n", Archive::kGood));
      case Download::kPackage:
        return f.package_zip("v2\n", Archive::kGood);
      case Download::kShareware:
        return LauncherFixture::shareware_zip();
      case Download::kOther:
        break;
    }
    return "not to be fetched";
  }

  LauncherFixture f;
};

TEST_P(DownloadFaultTest, EndsAsTheTablesSayAndTheNextRunRepairs) {
  const Case& c = GetParam();
  if (c.download == Download::kIndex && !test_support::serves_index_to_keyless())
    GTEST_SKIP() << "the distribution has no index to break";
  if (c.start == Start::kUpdateRun) {
    auto v1 = healthy_server("v1\n");
    ASSERT_EQ(run_sequence({f.start(), v1->base_url(), f.options()}).exit_code, 0);
    ASSERT_EQ(file_content(f.package() / "Version.txt"), "v1\n");
    fs::remove(f.record());
  }
  const FolderTree before = snapshot(f.start());

  std::unique_ptr<HttpTestServer> server = healthy_server("v2\n");
  server->set(path_of(c.download), bad_answer(c.answer, good_body(c.download)));

  std::vector<std::string> requests;
  std::string base_url = server->base_url();
  StepHook hook;
  if (c.answer == Answer::kRefused) {
    const std::string step = refusal_step(c.download);
    if (step.empty()) {
      base_url = test_support::refused_url();
    } else {
      hook = [&, step](const std::string& now) {
        if (now == step && server) {
          requests = server->requests();
          server.reset();
        }
      };
    }
  }
  test_support::SequenceRun sequence(f.start(), base_url, f.options());
  sequence.hook = hook;
  const SequenceResult run = run_sequence(sequence);
  if (server)
    requests = server->requests();

  const Ending expected = expected_ending(c);
  EXPECT_EQ(run.exit_code, expected.exit_code);
  if (expected.message != nullptr)
    EXPECT_EQ(run.alerts, std::vector<std::string>{expected.message});
  else
    EXPECT_TRUE(run.alerts.empty()) << run.alerts.front();
  EXPECT_EQ(file_content(f.record()), expected.client_started
                                          ? std::optional<std::string>(f.expected_record())
                                          : std::nullopt);
  expect_only_known_requests(requests);
  const FolderTree after = snapshot(f.start());

  const FolderTree healthy = expect_healthy_run();
  for (const std::string& wrong : wrong_paths(before, after, healthy))
    ADD_FAILURE() << "after the failed run " << wrong;
}

INSTANTIATE_TEST_SUITE_P(Downloads, DownloadFaultTest, ::testing::ValuesIn(cases()), case_name);

}  // namespace
}  // namespace fault_test
