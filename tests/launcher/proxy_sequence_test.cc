// A whole signed run on a machine whose settings name a proxy, through a
// real proxy (tinyproxy) on 127.0.0.1: every request goes through it, or
// none where the bypass list names the server, and the support log says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_fixture.h"
#include "sequence_run.h"
#include "signed_distribution.h"
#include "test_proxy.h"

namespace launcher_test {
namespace {

class ProxySequenceTest : public ::testing::Test {
 protected:
  ProxySequenceTest() : distribution_(SignedDistribution::healthy(f, "v1\n")) {
    distribution_.serve(f.server(), key_);
  }

  test_support::SequenceResult run_with_bypass(const std::string& bypass) {
    launcher::ManifestTrust trust;
    trust.keys.push_back(key_.public_key());
    launcher::RunOptions options = f.options();
    platform::SystemProxy settings;
    settings.from = platform::SystemProxy::From::kManual;
    settings.proxies = proxy_.address();
    settings.bypass = bypass;
    options.system_proxy = [settings](const std::string&) { return settings; };
    return test_support::run_sequence(
        test_support::SequenceRun(f.start(), f.server().base_url(), options, trust));
  }

  const std::vector<std::string> paths_ = {kManifestPath, kLauncherVersionPath, kIndexPath,
                                           kPackagePath, kSharewarePath};
  LauncherFixture f;
  launcher::SecretKey key_ = new_key();
  SignedDistribution distribution_;
  test_support::TestProxy proxy_;
};

TEST_F(ProxySequenceTest, EveryRequestGoesThroughTheProxyTheSettingsName) {
  f.expect_installed(run_with_bypass("<-loopback>"), "v1\n");
  std::vector<std::string> through_proxy;
  for (const std::string& path : paths_) {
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
  f.expect_installed(run_with_bypass("<-loopback>;*.example.com;127.0.0.*"), "v1\n");
  EXPECT_EQ(proxy_.requests(), std::vector<std::string>{});
  EXPECT_EQ(f.server().requests(), paths_);
  EXPECT_NE(f.support_log().find("no proxy for \"" + f.server().base_url() + kManifestPath +
                                 "\": its host is on the bypass list"),
            std::string::npos)
      << f.support_log();
}

}  // namespace
}  // namespace launcher_test
