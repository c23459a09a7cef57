// A whole signed run on a machine whose settings name a proxy, through a
// real proxy (tinyproxy) on 127.0.0.1: every request goes through it, or
// none where the bypass list names the server, and the support log says so.
// And whole runs through a proxy (squid) that asks for a logon by Basic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "caching_proxy.h"
#include "expected_texts.h"
#include "launcher_fixture.h"
#include "sequence_run.h"
#include "signed_distribution.h"
#include "test_proxy.h"

namespace launcher_test {
namespace {

class ProxySequenceTest : public ::testing::Test {
 protected:
  // `distribution_` is built from `f`, and the body uses `key_`, so both must stay declared before
  // it.
  ProxySequenceTest() : distribution_(SignedDistribution::healthy(f, "v1\n")) {
    distribution_.serve(f.server(), key_);
  }

  // Runs the launcher once with manual proxy settings that name the test's proxy; only the bypass
  // list varies. The manifest is trusted through the public half of the key the distribution was
  // served with.
  test_support::SequenceResult run_with_bypass(const std::string& bypass) {
    launcher::ManifestTrust trust;
    trust.keys.push_back(key_.public_key());
    launcher::RunOptions options = f.options();
    platform::SystemProxy settings;
    settings.from = platform::SystemProxy::From::kManual;
    settings.proxies = proxy_.address();
    settings.bypass = bypass;
    // Captures a copy of the settings and ignores its argument, so every address asked about gets
    // the same answer.
    options.system_proxy = [settings](const std::string&) { return settings; };
    return test_support::run_sequence(
        test_support::SequenceRun(f.start(), f.server().base_url(), options, trust));
  }

  // Listed in the order the launcher asks for them, because the tests compare whole request lists,
  // order and count included.
  const std::vector<std::string> paths_ = {kManifestPath, kLauncherVersionPath, kIndexPath,
                                           kPackagePath, kSharewarePath};
  LauncherFixture f;
  launcher::SecretKey key_ = new_key();
  SignedDistribution distribution_;
  test_support::TestProxy proxy_;
};

TEST_F(ProxySequenceTest, EveryRequestGoesThroughTheProxyTheSettingsName) {
  // By convention this entry takes away the implicit exemption of loopback addresses; the test
  // server is on one, so without it the requests could skip the proxy.
  f.expect_installed(run_with_bypass("<-loopback>"), "v1\n");
  std::vector<std::string> through_proxy;
  for (const std::string& path : paths_) {
    // A client sends a proxy the full address in its request line, while the server behind it sees
    // only the path. The two lists compared below therefore differ in form.
    through_proxy.push_back("GET " + f.server().base_url() + path);
    EXPECT_NE(f.support_log().find("proxy for \"" + f.server().base_url() + path + "\": \"" +
                                   proxy_.url() + "\", from the system's proxy setting"),
              std::string::npos)
        << f.support_log();
  }
  EXPECT_EQ(proxy_.requests(), through_proxy);
  EXPECT_EQ(f.server().requests(), paths_);
}

TEST_F(ProxySequenceTest, AServerOnTheBypassListIsReachedDirectly) {
  // Loopback's implicit exemption stays removed here, so the direct connection has to come from
  // the last pattern, 127.0.0.*, which matches the server's host.
  f.expect_installed(run_with_bypass("<-loopback>;*.example.com;127.0.0.*"), "v1\n");
  EXPECT_EQ(proxy_.requests(), std::vector<std::string>{});
  EXPECT_EQ(f.server().requests(), paths_);
  EXPECT_NE(f.support_log().find("no proxy for \"" + f.server().base_url() + kManifestPath +
                                 "\": its host is on the bypass list"),
            std::string::npos)
      << f.support_log();
}

// Runs whose proxy, named in http_proxy, asks for a Basic logon; the
// variable is the test's alone.
class ProxyLogonSequenceTest : public ::testing::Test {
 protected:
  // The space, the colon and the at sign cannot stand as they are in the logon part of an address,
  // so the second form writes them as %20, %3A and %40. The proxy is given the plain form, so a
  // logon succeeds only if the launcher decodes the address.
  static constexpr const char* kPassword = "open s3same:@";
  static constexpr const char* kInAddress = "open%20s3same%3A%40";

  ProxyLogonSequenceTest() : distribution_(SignedDistribution::healthy(f, "v1\n")) {
    distribution_.serve(f.server(), key_);
    // getenv returns null for an unset variable, which must not be assigned to a string. Unset and
    // empty both leave `saved_` empty, and the destructor then leaves the variable unset.
    if (const char* value = std::getenv("http_proxy"))
      saved_ = value;
  }
  ~ProxyLogonSequenceTest() override {
    unsetenv("http_proxy");
    if (!saved_.empty())
      setenv("http_proxy", saved_.c_str(), 1);
  }

  // The variable is set just for the length of the run. The result is kept in a local so that the
  // variable can be cleared before returning.
  test_support::SequenceResult run_with(const std::string& variable) {
    setenv("http_proxy", variable.c_str(), 1);
    launcher::ManifestTrust trust;
    trust.keys.push_back(key_.public_key());
    const test_support::SequenceResult result = test_support::run_sequence(
        test_support::SequenceRun(f.start(), f.server().base_url(), f.options(), trust));
    unsetenv("http_proxy");
    return result;
  }

  // "s3same" stands unchanged in both the plain and the percent-encoded password, so one search
  // finds either form.
  void expect_no_secret(const std::string& log) const {
    EXPECT_EQ(log.find("s3same"), std::string::npos) << log;
    EXPECT_EQ(log.find("alice"), std::string::npos) << log;
  }

  LauncherFixture f;
  launcher::SecretKey key_ = new_key();
  SignedDistribution distribution_;
  test_support::CachingProxy proxy_{
      {test_support::ProxyLogonDemand::Scheme::kBasic, "alice", kPassword}};
  std::string saved_;
};

TEST_F(ProxyLogonSequenceTest, TheRightNameAndPasswordLetTheRunThrough) {
  f.expect_installed(run_with("http://alice:" + std::string(kInAddress) + "@" + proxy_.address()),
                     "v1\n");
  const std::string log = f.support_log();
  // The log is expected to give the proxy's address without the name and password that stood in
  // the variable, and to mention the logon only in words.
  EXPECT_NE(log.find("proxy for \"" + f.server().base_url() + kManifestPath + "\": \"http://" +
                     proxy_.address() +
                     "\", from the environment variable http_proxy, logon: Basic with the name "
                     "and password in its address"),
            std::string::npos)
      << log;
  expect_no_secret(log);
  EXPECT_FALSE(f.server().requests().empty());
}

// The server is never reached: the run ends as where it cannot be, and the
// support log tells the refusal, which is not met again within the run.
TEST_F(ProxyLogonSequenceTest, ARefusedLogonEndsTheRunAsAServerThatCannotBeReached) {
  // The first offers a wrong password, the second no logon at all; both must end the same way.
  const std::string cases[] = {"http://alice:wrong@" + proxy_.address(),
                               "http://" + proxy_.address()};
  for (const std::string& variable : cases) {
    SCOPED_TRACE(variable);
    // The fixture and its log are shared by both cases, so the length before the run marks where
    // this run's lines begin. Without it, the second case could pass on the first one's lines.
    const std::size_t logged = f.support_log().size();
    const test_support::SequenceResult run = run_with(variable);
    // A refused logon still exits with 0; the user learns of it through the single alert checked
    // next.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.alerts, std::vector<std::string>{test_support::kMessageCannotCheck});
    const std::string log = f.support_log().substr(logged);
    EXPECT_NE(log.find(": HTTP 407, 0 bytes received, from the start, "), std::string::npos) << log;
    EXPECT_NE(log.find("failed: \"the proxy asked for a logon and accepted none it was offered "
                       "(HTTP 407), by Basic\""),
              std::string::npos)
        << log;
    // A second try would offer the same logon again, so the log must show no further attempt.
    EXPECT_EQ(log.find("attempt 2 "), std::string::npos) << log;
    EXPECT_NE(log.find("refused: \"the server did not answer\""), std::string::npos) << log;
    expect_no_secret(log);
    // The server's list is not reset between cases, so after the second one this covers both runs.
    EXPECT_EQ(f.server().requests(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace launcher_test
