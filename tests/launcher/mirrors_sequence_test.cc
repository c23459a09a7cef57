// A launcher built with copies of the server's folder, against two real
// test servers: each file comes from the first that serves it, a server
// that fails a file is passed over for the rest of the run, and the signed
// manifest may come from either.
#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "file_content.h"
#include "http_test_server.h"
#include "launcher_fixture.h"
#include "loopback_serving.h"
#include "sequence_run.h"
#include "signed_distribution.h"

namespace launcher_test {
namespace {

using test_support::file_content;
using test_support::HttpTestServer;
using test_support::Reply;

class MirrorsSequenceTest : public ::testing::Test {
 protected:
  MirrorsSequenceTest() : distribution_(SignedDistribution::healthy(f, "v1\n")) {
    distribution_.serve(f.server(), key_);
    distribution_.serve(mirror_, key_);
    // A group that chooses the server first, as every base was tried before
    // the group chose among them.
    f.set_group(0);
  }

  // The caller picks the first server; mirror_ is the single mirror in each run. Only key_ is
  // trusted, so a manifest signed with another key would not do.
  test_support::SequenceResult run(const std::string& base_url) {
    launcher::ManifestTrust trust;
    trust.keys.push_back(key_.public_key());
    test_support::SequenceRun sequence(f.start(), base_url, f.options(), trust);
    sequence.mirrors = {mirror_.base_url()};
    return test_support::run_sequence(sequence);
  }

  // The search resumes one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++found;
    return found;
  }

  LauncherFixture f;
  HttpTestServer mirror_;
  launcher::SecretKey key_ = new_key();
  SignedDistribution distribution_;
};

TEST_F(MirrorsSequenceTest, AServerThatDoesNotAnswerIsPassedOverOnce) {
  f.expect_installed(run(test_support::refused_url()), "v1\n");
  EXPECT_EQ(mirror_.requests(),
            (std::vector<std::string>{kManifestPath, kLauncherVersionPath, kIndexPath, kPackagePath,
                                      kSharewarePath}));
  EXPECT_EQ(count(f.support_log(), "passed over for the rest of the run"), 1u) << f.support_log();
}

TEST_F(MirrorsSequenceTest, AFileTheServerFailsComesFromTheMirrorAndSoDoesEveryLaterOne) {
  struct Case {
    const char* name;
    Reply package;  // what the first server answers for the package
  };
  std::string changed = distribution_.files.at(launcher::kServerPackageArchive);
  changed[changed.size() / 2] ^= 0x20;
  const Case cases[] = {
      {"an error", Reply{404, "not here", {}}},
      {"a file that fails its manifest line", Reply{200, changed, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(f.working());
    std::filesystem::remove(f.record());
    f.set_group(0);
    f.server().set(kPackagePath, c.package);
    f.server().clear_requests();
    mirror_.clear_requests();
    f.expect_installed(run(f.server().base_url()), "v1\n");
    EXPECT_EQ(f.server().requests(), (std::vector<std::string>{kManifestPath, kLauncherVersionPath,
                                                               kIndexPath, kPackagePath}));
    EXPECT_EQ(mirror_.requests(), (std::vector<std::string>{kPackagePath, kSharewarePath}));
    EXPECT_NE(f.support_log().find("server \"" + f.server().base_url() + "\" passed over"),
              std::string::npos)
        << f.support_log();
    f.server().set(kPackagePath,
                   Reply{200, distribution_.files.at(launcher::kServerPackageArchive), {}});
  }
}

TEST_F(MirrorsSequenceTest, TheManifestMayComeFromTheMirror) {
  f.server().remove(kManifestPath);
  f.expect_installed(run(f.server().base_url()), "v1\n");
  EXPECT_EQ(f.server().requests(), std::vector<std::string>{kManifestPath});
  EXPECT_EQ(mirror_.requests().front(), kManifestPath);
}

// An update by ranges whose server refuses a range takes the whole archive
// in the same run: from the server, and when that refuses it too, from the
// mirror.
TEST_F(MirrorsSequenceTest, AnUpdateWhoseRangeFailsTakesTheWholeArchiveFromTheMirror) {
  f.expect_installed(run(f.server().base_url()), "v1\n");
  std::filesystem::remove(f.record());
  distribution_ = SignedDistribution::healthy(f, "v2\n");
  distribution_.serial = 2;
  distribution_.serve(f.server(), key_);
  distribution_.serve(mirror_, key_);
  f.server().set(kPackagePath, Reply{403, "forbidden", {}});
  f.server().clear_requests();
  mirror_.clear_requests();
  const test_support::SequenceResult updated = run(f.server().base_url());
  EXPECT_EQ(updated.exit_code, 0) << (updated.alerts.empty() ? "" : updated.alerts.front());
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
  const std::vector<test_support::RequestRecord> asked = f.server().request_log();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[asked.size() - 2].path, kPackagePath);
  EXPECT_NE(asked[asked.size() - 2].range, "") << "a range first";
  EXPECT_EQ(asked.back().path, kPackagePath);
  EXPECT_EQ(asked.back().range, "") << "then the whole archive";
  EXPECT_EQ(mirror_.requests(), std::vector<std::string>{kPackagePath});
  EXPECT_NE(f.support_log().find("the range was answered with HTTP status 403"), std::string::npos)
      << f.support_log();
  EXPECT_NE(f.support_log().find("rather than ranges"), std::string::npos) << f.support_log();
}

// A server whose archive declares a petabyte is a bad server, not a full
// disk: the mirror serves the archive, and no disk-space message is shown.
TEST_F(MirrorsSequenceTest, AnArchiveDeclaringAPetabyteComesFromTheMirror) {
  constexpr std::uint64_t kPetabyte = std::uint64_t{1} << 50;
  httplib::Server main;
  main.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    if (request.path == kPackagePath) {
      response.set_content_provider(
          kPetabyte, "application/octet-stream",
          [](std::size_t, std::size_t, httplib::DataSink& sink) { return sink.write("PK", 2); });
      return;
    }
    const std::string name = request.path.substr(1);
    if (request.path == kManifestPath) {
      response.set_content(distribution_.manifest_text(key_), "text/plain");
    } else if (distribution_.files.count(name) != 0) {
      response.set_content(distribution_.files.at(name), "application/octet-stream");
    } else {
      response.status = 404;
    }
  });
  const test_support::LoopbackServing serving(main, "http");
  const test_support::SequenceResult result = run(serving.base_url());
  f.expect_installed(result, "v1\n");
  // The server is passed over once it failed the archive.
  EXPECT_EQ(mirror_.requests(), (std::vector<std::string>{kPackagePath, kSharewarePath}));
  EXPECT_NE(f.support_log().find("the answer declares " + std::to_string(kPetabyte) + " bytes"),
            std::string::npos)
      << f.support_log();
}

TEST_F(MirrorsSequenceTest, WhenEveryServerFailsAFileTheRunEndsAsWithOne) {
  f.server().remove(kPackagePath);
  mirror_.remove(kPackagePath);
  const test_support::SequenceResult result = run(f.server().base_url());
  EXPECT_EQ(result.exit_code, 1);
  // Two servers failed, yet the user sees one alert.
  EXPECT_EQ(result.alerts, std::vector<std::string>{"Could not download latest version."});
}

// The server and three mirrors: the archives come from the one that the
// installation's group chooses, the small files from the server.
class SpreadSequenceTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kServers = 4;

  SpreadSequenceTest() {
    publish(SignedDistribution::healthy(f, "v1\n"));
    servers_ = {&f.server(), &mirrors_[0], &mirrors_[1], &mirrors_[2]};
  }

  // Every server holds `distribution`, its archive with ranges.
  void publish(const SignedDistribution& distribution) {
    Reply archive{200, distribution.files.at(launcher::kServerPackageArchive), {}};
    archive.headers = {{"ETag", "\"" + std::to_string(distribution.serial) + "\""}};
    archive.ranges = true;
    std::vector<HttpTestServer*> all = {&f.server()};
    for (HttpTestServer& mirror : mirrors_) all.push_back(&mirror);
    for (HttpTestServer* server : all) {
      distribution.serve(*server, key_);
      server->set(kPackagePath, archive);
    }
  }

  test_support::SequenceResult run_with(std::vector<std::string> mirrors,
                                        std::vector<std::string> args) {
    launcher::ManifestTrust trust;
    trust.keys.push_back(key_.public_key());
    test_support::SequenceRun sequence(f.start(), f.server().base_url(), f.options(), trust);
    sequence.mirrors = std::move(mirrors);
    sequence.args = std::move(args);
    return test_support::run_sequence(sequence);
  }

  test_support::SequenceResult run(std::vector<std::string> args = {}) {
    std::vector<std::string> mirrors;
    for (const HttpTestServer& mirror : mirrors_) mirrors.push_back(mirror.base_url());
    return run_with(mirrors, std::move(args));
  }

  void clear_requests() {
    for (HttpTestServer* server : servers_) server->clear_requests();
  }

  // The requests for `path` each server got, in the order of servers_.
  std::vector<std::size_t> asked(const std::string& path) const {
    std::vector<std::size_t> counts;
    for (const HttpTestServer* server : servers_) {
      const std::vector<std::string> requests = server->requests();
      counts.push_back(
          static_cast<std::size_t>(std::count(requests.begin(), requests.end(), path)));
    }
    return counts;
  }

  // A fresh installation of the group `group`; none: it draws its own.
  void start_afresh(std::optional<unsigned> group) {
    std::filesystem::remove_all(f.working());
    std::filesystem::remove(f.record());
    if (group)
      f.set_group(*group);
  }

  LauncherFixture f;
  HttpTestServer mirrors_[3];
  std::vector<HttpTestServer*> servers_;
  launcher::SecretKey key_ = new_key();
};

TEST_F(SpreadSequenceTest,
       FreshInstallationsShareTheArchivesEvenlyAndTheSmallFilesComeFromTheServer) {
  constexpr unsigned kInstallations = 40;
  for (unsigned group = 0; group < kInstallations; ++group) {
    SCOPED_TRACE("group " + std::to_string(group));
    start_afresh(group);
    const std::vector<std::size_t> before = asked(kPackagePath);
    f.expect_installed(run(), "v1\n");
    const std::vector<std::size_t> after = asked(kPackagePath);
    for (std::size_t i = 0; i < kServers; ++i)
      EXPECT_EQ(after[i] - before[i], i == group % kServers ? 1u : 0u) << "server " << i;
  }
  const std::vector<std::size_t> share(kServers, kInstallations / kServers);
  EXPECT_EQ(asked(kPackagePath), share);
  EXPECT_EQ(asked(kSharewarePath), share);
  const std::vector<std::size_t> server_only = {kInstallations, 0, 0, 0};
  EXPECT_EQ(asked(kManifestPath), server_only);
  EXPECT_EQ(asked(kLauncherVersionPath), server_only);
  EXPECT_EQ(asked(kIndexPath), server_only);
}

// A drawn group keeps the installation to one server: its first install,
// its update by range and a forced run's whole archive all come from the
// server its group names, and the support log says which.
TEST_F(SpreadSequenceTest, OneInstallationKeepsToTheServerItsGroupChose) {
  start_afresh(std::nullopt);
  f.expect_installed(run(), "v1\n");
  const std::optional<unsigned> group = f.group();
  ASSERT_TRUE(group.has_value()) << "drawn and kept";
  const std::size_t chosen = *group % kServers;
  std::vector<std::size_t> only_chosen(kServers, 0);
  only_chosen[chosen] = 1;
  EXPECT_EQ(asked(kPackagePath), only_chosen);
  EXPECT_NE(f.support_log().find(
                "server for the package archive: \"" + servers_[chosen]->base_url() +
                "\", chosen by installation group " + std::to_string(*group) + " among 4 servers"),
            std::string::npos)
      << f.support_log();

  SignedDistribution v2 = SignedDistribution::healthy(f, "v2\n");
  v2.serial = 2;
  publish(v2);
  std::filesystem::remove(f.record());
  clear_requests();
  f.expect_installed(run(), "v2\n");
  const std::vector<test_support::RequestRecord> ranges = servers_[chosen]->request_log();
  ASSERT_FALSE(ranges.empty()) << f.support_log();
  EXPECT_EQ(ranges.back().path, kPackagePath) << f.support_log();
  EXPECT_NE(ranges.back().range, "") << "an update by range";
  EXPECT_EQ(asked(kPackagePath), only_chosen);

  std::filesystem::remove(f.record());
  clear_requests();
  f.expect_installed(run({"-f"}), "v2\n");
  EXPECT_EQ(asked(kPackagePath), only_chosen);
  EXPECT_EQ(f.group(), group);
}

// The chosen server fails the archive: the others serve it in turn, the
// server first, and the chosen one is passed over for the shareware archive
// too.
TEST_F(SpreadSequenceTest, WhenTheChosenServerFailsTheOthersServeInTurn) {
  struct Case {
    const char* name;
    bool answers;  // false: the chosen mirror refuses every connection
  };
  const Case cases[] = {{"an error status", true}, {"no answer at all", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh(2);
    mirrors_[1].remove(kPackagePath);
    clear_requests();
    std::vector<std::string> mirrors;
    for (const HttpTestServer& mirror : mirrors_) mirrors.push_back(mirror.base_url());
    if (!c.answers)
      mirrors[1] = test_support::refused_url();
    f.expect_installed(run_with(mirrors, {}), "v1\n");
    EXPECT_EQ(asked(kPackagePath), (std::vector<std::size_t>{1, 0, c.answers ? 1u : 0u, 0}));
    EXPECT_EQ(asked(kSharewarePath), (std::vector<std::size_t>{1, 0, 0, 0}));
    EXPECT_NE(f.support_log().find("server \"" + mirrors[1] + "\" passed over"), std::string::npos)
        << f.support_log();
  }
}

}  // namespace
}  // namespace launcher_test
