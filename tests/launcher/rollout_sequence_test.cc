// Staged rollouts through the whole sequence, against the real test server:
// an installation of the replaced version whose group lies outside the
// share keeps it and starts it, one inside updates, and a first
// installation, a forced run and an installation cut short take the new
// version whatever the share; a manifest whose share was changed after
// signing is refused like any forged one. And the group itself: drawn once,
// kept, drawn again when its file is damaged; and a launcher without a key,
// which no rollout concerns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "file_content.h"
#include "fixed_names.h"
#include "installation_group.h"
#include "launcher_fixture.h"
#include "sequence_run.h"
#include "signed_distribution.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::file_content;
using test_support::SequenceResult;

constexpr const char* kHeldBack = "held back by the rollout";

// How many of the server's requests asked for `path`.
std::size_t asked_for(const test_support::HttpTestServer& server, const std::string& path) {
  std::size_t count = 0;
  for (const std::string& asked : server.requests()) count += asked == path ? 1 : 0;
  return count;
}

class RolloutSequenceTest : public ::testing::Test {
 protected:
  SequenceResult run(std::vector<std::string> args = {}) {
    launcher::ManifestTrust trust;
    trust.keys.push_back(key_.public_key());
    test_support::SequenceRun sequence(f.start(), f.server().base_url(), f.options(), trust);
    sequence.args = std::move(args);
    return test_support::run_sequence(sequence);
  }

  // "v1" installed by a run of its own, then "v2" published over it with
  // `rollout`.
  void install_v1_then_publish_v2(std::optional<launcher::Rollout> rollout) {
    fs::remove(f.record());
    SignedDistribution(SignedDistribution::healthy(f, "v1\n")).serve(f.server(), key_);
    f.expect_installed(run(), "v1\n");
    publish_v2(rollout);
  }

  void publish_v2(std::optional<launcher::Rollout> rollout) {
    SignedDistribution v2 = SignedDistribution::healthy(f, "v2\n");
    v2.serial = 2;
    v2.rollout = std::move(rollout);
    v2.serve(f.server(), key_);
    f.server().clear_requests();
    fs::remove(f.record());
  }

  // The run kept "v1" and started it, asking for nothing of "v2" but its
  // version file, and the support log says why.
  void expect_held_back(const SequenceResult& result) {
    f.expect_installed(result, "v1\n");
    EXPECT_EQ(asked_for(f.server(), kPackagePath), 0u);
    EXPECT_EQ(asked_for(f.server(), kIndexPath), 0u);
    EXPECT_NE(f.support_log().find(kHeldBack), std::string::npos) << f.support_log();
  }

  LauncherFixture f;
  const launcher::SecretKey key_ = new_key();
};

TEST_F(RolloutSequenceTest, TheShareAndTheGroupDecideWhetherTheReplacedVersionUpdates) {
  struct Case {
    const char* name;
    std::optional<launcher::Rollout> rollout;
    unsigned group;
    bool updates;
  };
  const std::vector<Case> cases = {
      {"stopped at 0 %, the lowest group", launcher::Rollout{0, "v1"}, 0, false},
      {"stopped at 0 %, the highest group", launcher::Rollout{0, "v1"}, 99, false},
      {"30 %, the last group inside", launcher::Rollout{30, "v1"}, 29, true},
      {"30 %, the first group outside", launcher::Rollout{30, "v1"}, 30, false},
      {"30 %, the lowest group", launcher::Rollout{30, "v1"}, 0, true},
      {"99 %, the highest group", launcher::Rollout{99, "v1"}, 99, false},
      {"100 %: no rollout line", std::nullopt, 99, true},
      {"a rollout over another version", launcher::Rollout{0, "v0"}, 99, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(f.working());
    install_v1_then_publish_v2(c.rollout);
    f.set_group(c.group);
    const SequenceResult result = run();
    if (c.updates) {
      f.expect_installed(result, "v2\n");
      EXPECT_EQ(f.support_log().find(kHeldBack), std::string::npos) << f.support_log();
    } else {
      expect_held_back(result);
    }
    EXPECT_EQ(f.group(), c.group) << "the group is kept as it was";
  }
}

// A held-back installation stays held on every start, and takes the new
// version at the first start after the share is widened over its group.
TEST_F(RolloutSequenceTest, AWidenedShareReachesTheInstallationsItNowHolds) {
  install_v1_then_publish_v2(launcher::Rollout{10, "v1"});
  f.set_group(50);
  expect_held_back(run());
  fs::remove(f.record());
  f.server().clear_requests();
  expect_held_back(run());

  SignedDistribution widened = SignedDistribution::healthy(f, "v2\n");
  widened.serial = 3;
  widened.rollout = launcher::Rollout{60, "v1"};
  widened.serve(f.server(), key_);
  fs::remove(f.record());
  f.expect_installed(run(), "v2\n");
}

TEST_F(RolloutSequenceTest, FirstInstallationsForcedRunsAndInstallationsCutShortTakeTheNewVersion) {
  struct Case {
    const char* name;
    bool installed_before;
    std::vector<std::string> args;
    bool cut_short;
  };
  const std::vector<Case> cases = {
      {"a first installation", false, {}, false},
      {"-f", true, {"-f"}, false},
      {"an installation cut short", true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(f.working());
    if (c.installed_before) {
      install_v1_then_publish_v2(launcher::Rollout{0, "v1"});
    } else {
      publish_v2(launcher::Rollout{0, "v1"});
    }
    f.set_group(99);
    // What a run killed while it installed leaves: its staging folder.
    if (c.cut_short)
      fs::create_directory(f.working() / "Staging");
    const SequenceResult result = run(c.args);
    f.expect_installed(result, "v2\n");
    EXPECT_EQ(f.support_log().find(kHeldBack), std::string::npos) << f.support_log();
  }
}

// A share raised on the way (a proxy, a mirror, a forged answer) breaks the
// signature: the run stops as for any forged manifest, starting nothing.
TEST_F(RolloutSequenceTest, AManifestWhoseShareWasChangedIsRefused) {
  install_v1_then_publish_v2(launcher::Rollout{0, "v1"});
  f.set_group(0);
  SignedDistribution v2 = SignedDistribution::healthy(f, "v2\n");
  v2.serial = 2;
  v2.rollout = launcher::Rollout{0, "v1"};
  std::string forged = v2.manifest_text(key_);
  const std::size_t at = forged.find("rollout 0 v1\n");
  ASSERT_NE(at, std::string::npos) << forged;
  forged.replace(at, 13, "rollout 99 v1\n");
  f.server().set(kManifestPath, test_support::Reply{200, forged, {}});

  const SequenceResult result = run();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.alerts, std::vector<std::string>{test_support::kMessageCannotVerify});
  EXPECT_FALSE(file_content(f.record()).has_value()) << "nothing started";
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v1\n");
  EXPECT_EQ(asked_for(f.server(), kPackagePath), 0u);
}

// A launcher built without a key reads no manifest, so no rollout holds it
// back, and with no mirrors it has no use for a group and draws none.
TEST_F(RolloutSequenceTest, ALauncherWithoutAKeyTakesEveryPublication) {
  const auto keyless = [this] {
    return test_support::run_sequence(
        test_support::SequenceRun(f.start(), f.server().base_url(), f.options()));
  };
  SignedDistribution(SignedDistribution::healthy(f, "v1\n")).serve(f.server(), key_);
  f.expect_installed(keyless(), "v1\n");
  publish_v2(launcher::Rollout{0, "v1"});
  f.expect_installed(keyless(), "v2\n");
  EXPECT_FALSE(fs::exists(f.working() / launcher::kInstallationGroupName));
}

// The group is drawn when a rollout first needs it, kept in its file and
// read back unchanged by later runs; a file not in its form is drawn anew.
TEST_F(RolloutSequenceTest, TheGroupIsDrawnOnceAndDrawnAgainWhenItsFileIsDamaged) {
  const std::vector<std::optional<std::string>> kept = {
      std::nullopt, "", "abc\n", "100\n", "07\n", "5", "5\n\n", "-1\n", "42 \n",
  };
  for (const std::optional<std::string>& text : kept) {
    SCOPED_TRACE(text ? "\"" + *text + "\"" : "no file");
    fs::remove_all(f.working());
    install_v1_then_publish_v2(launcher::Rollout{0, "v1"});
    fs::remove(f.working() / launcher::kInstallationGroupName);
    if (text)
      std::ofstream(f.working() / launcher::kInstallationGroupName, std::ios::binary) << *text;
    expect_held_back(run());
    const std::optional<unsigned> drawn = f.group();
    ASSERT_TRUE(drawn.has_value()) << "a group in its form is kept";
    EXPECT_NE(f.support_log().find("installation group " + std::to_string(*drawn) + " drawn"),
              std::string::npos)
        << f.support_log();

    fs::remove(f.working() / "brindellauncher.log");
    fs::remove(f.record());
    expect_held_back(run());
    EXPECT_EQ(f.group(), drawn) << "read back, not drawn again";
    EXPECT_EQ(f.support_log().find("drawn"), std::string::npos) << f.support_log();
  }
}

TEST(InstallationGroupText, IsOneDecimalOfAGroupAndALineFeed) {
  struct Case {
    const char* text;
    std::optional<unsigned> group;
  };
  const std::vector<Case> cases = {
      {"0\n", 0u},
      {"7\n", 7u},
      {"99\n", 99u},
      {"100\n", std::nullopt},
      {"07\n", std::nullopt},
      {"7", std::nullopt},
      {"7\r\n", std::nullopt},
      {" 7\n", std::nullopt},
      {"+7\n", std::nullopt},
      {"\n", std::nullopt},
      {"", std::nullopt},
      {"7\n7\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(launcher::parse_installation_group(c.text), c.group);
  }
}

}  // namespace
}  // namespace launcher_test
