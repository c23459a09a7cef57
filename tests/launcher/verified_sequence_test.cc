// The sequence of a launcher that verifies, against a real HTTP server with a
// manifest signed by keys made in the test: the manifest comes first and is
// kept, keys can be replaced, a server that does not answer ends the run as
// before, kept and unlisted files are held to the manifest, a package is held
// to its signed index as well, and a launcher without a key says that it
// verifies nothing. (What a failed check leaves
// behind, case by case, is the fault sweep's verification table.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "distribution_names.h"
#include "expected_texts.h"
#include "file_content.h"
#include "launcher_fixture.h"
#include "launcher_sequence.h"
#include "sequence_run.h"
#include "signed_distribution.h"
#include "utc_time_text.h"
#include "zip_maker.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using launcher::ManifestTrust;
using test_support::file_content;

using test_support::kCaptionChecking;
using test_support::kCaptionExtracting;
using test_support::kCaptionPackage;
using test_support::kCaptionShareware;
using test_support::kMessageCannotCheck;
using test_support::kMessageCannotVerify;
using test_support::kMessageExiting;
using test_support::kMessageNoPackage;
using test_support::kMessageNoShareware;
using test_support::kWarningUnverified;
const char* const kShareware = launcher::kServerSharewareArchive;
const char* const kPackage = launcher::kServerPackageArchive;

using Outcome = test_support::SequenceResult;

Outcome run_launcher(const LauncherFixture& f, const std::string& base_url,
                     const ManifestTrust& trust, bool answer = true) {
  test_support::SequenceRun run(f.start(), base_url, f.options(), trust);
  run.answer = answer;
  return test_support::run_sequence(run);
}

ManifestTrust trusting(const std::vector<const launcher::SecretKey*>& keys) {
  ManifestTrust trust;
  for (const launcher::SecretKey* key : keys) trust.keys.push_back(key->public_key());
  return trust;
}

std::string path_of(const std::string& server_name) {
  return "/" + server_name;
}

std::string support_log(const LauncherFixture& f) {
  return file_content(f.working() / "brindellauncher.log").value_or("");
}

class VerifiedSequenceTest : public ::testing::Test {
 protected:
  void expect_client_ran(const Outcome& run) {
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.alerts.empty()) << run.alerts.front();
    EXPECT_EQ(file_content(f.record()), f.expected_record());
    EXPECT_EQ(file_content(f.package() / "id1" / "pak0.pak"), kSharewarePak);
    fs::remove(f.record());
  }
  std::string kept_manifest() const {
    return file_content(f.working() / kAcceptedManifestFile).value_or("<none>");
  }

  LauncherFixture f;
  const launcher::SecretKey key = new_key();
};

TEST_F(VerifiedSequenceTest, FetchesTheManifestFirstAndKeepsTheAcceptedOne) {
  SignedDistribution d = SignedDistribution::healthy(f, "v2\n");
  d.serial = 4;
  d.serve(f.server(), key);

  const Outcome run = run_launcher(f, f.server().base_url(), trusting({&key}));

  expect_client_ran(run);
  EXPECT_EQ(f.server().requests(),
            (std::vector<std::string>{kManifestPath, kLauncherVersionPath, kIndexPath, kPackagePath,
                                      kSharewarePath}));
  EXPECT_EQ(run.captions,
            (std::vector<std::string>{kCaptionChecking, kCaptionPackage, kCaptionExtracting,
                                      kCaptionShareware, kCaptionExtracting}));
  EXPECT_EQ(kept_manifest(), d.manifest_text(key));
  EXPECT_FALSE(fs::exists(f.working() / launcher::kServerManifest)) << "only the kept copy stays";
  EXPECT_EQ(run.errors.find("Warning,"), std::string::npos) << run.errors;
}

// The signed manifest says what the version files hold: a kept copy with its
// line is the server's, so an up-to-date start asks for the manifest alone
// (once the package version file has been fetched after the first install),
// and a kept copy that is not its line's is fetched again.
TEST_F(VerifiedSequenceTest, UpToDateStartAsksForTheManifestAlone) {
  SignedDistribution d = SignedDistribution::healthy(f, "v1\n");
  d.serve(f.server(), key);
  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));
  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));
  f.server().clear_requests();

  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));
  EXPECT_EQ(f.server().requests(), std::vector<std::string>{kManifestPath});
  EXPECT_NE(support_log(f).find("kept file \"Halvory-Win32_Version.txt\": the file the manifest "
                                "lists as \"Halvory-Win32_Version.txt\", not fetched again"),
            std::string::npos)
      << support_log(f);

  // Other bytes of the same size in a kept copy: asked for again.
  std::ofstream(f.working() / launcher::kLocalLauncherVersion, std::ios::binary) << "3\n\n";
  f.server().clear_requests();
  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));
  EXPECT_EQ(f.server().requests(), (std::vector<std::string>{kManifestPath, kLauncherVersionPath}));
  EXPECT_EQ(file_content(f.working() / launcher::kLocalLauncherVersion), "3\r\n");
}

TEST_F(VerifiedSequenceTest, NewerManifestsReplaceTheKeptOneAndTheSameOneIsAcceptedAgain) {
  SignedDistribution d = SignedDistribution::healthy(f, "v1\n");
  d.serial = 5;
  d.serve(f.server(), key);
  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));
  const std::string fifth = kept_manifest();
  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));
  EXPECT_EQ(kept_manifest(), fifth);

  d = SignedDistribution::healthy(f, "v2\n");
  d.serial = 6;
  d.serve(f.server(), key);
  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
  EXPECT_EQ(kept_manifest(), d.manifest_text(key));
}

// A launcher trusting the old key and its successor accepts manifests by
// either, so the team can move to a new key without stranding anyone.
TEST_F(VerifiedSequenceTest, TrustingTwoKeysAcceptsEither) {
  const launcher::SecretKey successor = new_key();
  const ManifestTrust both = trusting({&key, &successor});
  SignedDistribution d = SignedDistribution::healthy(f, "v1\n");
  d.serial = 1;
  d.serve(f.server(), key);
  expect_client_ran(run_launcher(f, f.server().base_url(), both));

  d = SignedDistribution::healthy(f, "v2\n");
  d.serial = 2;
  d.serve(f.server(), successor);
  expect_client_ran(run_launcher(f, f.server().base_url(), both));
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");

  d.serial = 3;
  d.serve(f.server(), key);
  expect_client_ran(run_launcher(f, f.server().base_url(), both));
  EXPECT_EQ(kept_manifest(), d.manifest_text(key));
}

// README's key replacement after a stolen key signed the highest serial: the
// launcher built with the new key alone honours no serial of a manifest that
// does not verify under it, so the first honest manifest of the new key is
// accepted however low its serial.
TEST_F(VerifiedSequenceTest, KeyReplacementRecoversFromASerialPushedToTheTop) {
  const launcher::SecretKey replacement = new_key();
  SignedDistribution d = SignedDistribution::healthy(f, "v1\n");
  d.serial = std::numeric_limits<std::uint64_t>::max();
  d.serve(f.server(), key);
  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));
  ASSERT_EQ(kept_manifest(), d.manifest_text(key));

  d = SignedDistribution::healthy(f, "v2\n");
  d.serial = 5;
  d.serve(f.server(), replacement);
  const Outcome replaced = run_launcher(f, f.server().base_url(), trusting({&replacement}));
  expect_client_ran(replaced);
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
  EXPECT_EQ(kept_manifest(), d.manifest_text(replacement));
  const std::string log = file_content(f.working() / "brindellauncher.log").value_or("");
  EXPECT_NE(log.find("kept manifest \"Accepted_Manifest.txt\" ignored"), std::string::npos) << log;

  // The old key is trusted no more: its manifest is refused now.
  d.serial = 6;
  d.serve(f.server(), key);
  EXPECT_EQ(run_launcher(f, f.server().base_url(), trusting({&replacement})).alerts,
            std::vector<std::string>{kMessageCannotVerify});
}

TEST_F(VerifiedSequenceTest, ServerThatDoesNotAnswerEndsAsTheVersionCheckDoes) {
  for (const std::string& base :
       {test_support::refused_url(), std::string("http://no-such-host.invalid")}) {
    SCOPED_TRACE(base);
    const Outcome run = run_launcher(f, base, trusting({&key}));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.alerts, std::vector<std::string>{kMessageCannotCheck});
    EXPECT_FALSE(file_content(f.record()));
    // Only the support log tells of the run, beside the run's empty lock.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.working()), fs::directory_iterator()), 2)
        << "nothing was fetched or kept";
    EXPECT_TRUE(fs::is_regular_file(f.working() / "brindellauncher.log"));
    EXPECT_EQ(file_content(f.working() / "brindellauncher.lock"), "");
  }
}

// The listed size is known before the package is asked for: one that does
// not fit is not downloaded at all, and the installed package stays. Only
// its small index, which comes first, is fetched, and the update's first
// range, which fits; this server sends no ranges, and the whole archive
// would not fit.
TEST_F(VerifiedSequenceTest, PackageLargerThanTheFreeSpaceIsNotAskedFor) {
  SignedDistribution d = SignedDistribution::healthy(f, "v1\n");
  d.serve(f.server(), key);
  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));

  d = SignedDistribution::healthy(f, "v2\n");
  d.serial = 2;
  d.serve(f.server(), key);
  const std::uint64_t needed = d.files.at(launcher::kServerPackageArchive).size();
  const std::uint64_t free = needed - 1;
  f.options().free_space = [free](const fs::path&) { return free; };
  f.server().clear_requests();
  const Outcome run = run_launcher(f, f.server().base_url(), trusting({&key}));
  f.options().free_space = launcher::volume_free_bytes;

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.alerts, std::vector<std::string>{test_support::disk_space_message(needed, free)});
  // The launcher version file kept from the first run is still the one the
  // manifest lists: it is not asked for again.
  EXPECT_EQ(f.server().requests(), (std::vector<std::string>{kManifestPath, kPackageVersionPath,
                                                             kIndexPath, kPackagePath}));
  EXPECT_NE(f.server().request_log().back().range, "") << "only a range was asked for";
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v1\n");

  expect_client_ran(run_launcher(f, f.server().base_url(), trusting({&key})));
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
}

// The signed manifest vouches for the whole archive, but each entry must
// also be the one the signed index describes: an archive signed as it is
// served, whose one entry has other bytes of the same size, is a failed
// download and leaves nothing installed.
TEST_F(VerifiedSequenceTest, PackageDifferingFromItsIndexIsAFailedDownload) {
  SignedDistribution d = SignedDistribution::healthy(f, "v2\n");
  std::vector<test_support::ZipEntry> entries = f.package_entries("v2\n", Archive::kGood);
  const auto config = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.path == "Halvory/id1/config.cfg";
  });
  ASSERT_NE(config, entries.end());
  config->data[5] = 'x';  // "bind x quit\n"
  d.files[kPackage] = test_support::zip_bytes(entries);
  d.serve(f.server(), key);

  const Outcome run = run_launcher(f, f.server().base_url(), trusting({&key}));

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.alerts, std::vector<std::string>{kMessageNoPackage});
  EXPECT_FALSE(file_content(f.record()));
  const std::string log = support_log(f);
  EXPECT_NE(log.find("differs from its index"), std::string::npos) << log;
  EXPECT_EQ(log.find("not the one the manifest lists"), std::string::npos)
      << "the archive must pass its manifest line: " << log;
  EXPECT_FALSE(fs::exists(f.package() / "Version.txt"));
  EXPECT_FALSE(fs::exists(f.working() / kPackage)) << "the next run downloads it again";
  EXPECT_FALSE(fs::exists(f.working() / "Staging"));
}

TEST_F(VerifiedSequenceTest, ManifestBelowTheBuiltInMinimumIsRefused) {
  SignedDistribution d = SignedDistribution::healthy(f, "v2\n");
  d.serial = 9;
  d.serve(f.server(), key);
  ManifestTrust trust = trusting({&key});
  trust.minimum_serial = 10;

  const Outcome run = run_launcher(f, f.server().base_url(), trust);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.alerts, std::vector<std::string>{kMessageCannotVerify});
  EXPECT_EQ(f.server().requests(), std::vector<std::string>{kManifestPath});

  trust.minimum_serial = 9;
  expect_client_ran(run_launcher(f, f.server().base_url(), trust));
}

// The kept shareware archive stands for the server's only while it is the
// file the manifest lists; another one is fetched again, after the question.
TEST_F(VerifiedSequenceTest, KeptSharewareArchiveIsUsedOnlyWhenItIsTheListedOne) {
  struct Case {
    const char* name;
    bool kept_differs;
    bool answer;
    int exit_code;
    std::vector<std::string> alerts;
    bool asked;
    bool fetched;
    bool listed_kept_after;  // false: no archive is kept afterwards
  };
  const std::string listed = LauncherFixture::shareware_zip();
  std::string altered = listed;
  altered[altered.size() / 2] ^= 0x01;
  const std::vector<Case> cases = {
      {"listed archive", false, true, 0, {}, false, false, true},
      {"altered archive", true, true, 0, {}, true, true, true},
      {"altered archive, question declined", true, false, 1, {kMessageExiting}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFixture each;
    each.install_package("v2\n", false);
    std::ofstream(each.working() / "brindel106.zip", std::ios::binary)
        << (c.kept_differs ? altered : listed);
    SignedDistribution::healthy(each, "v2\n").serve(each.server(), key);

    const Outcome run = run_launcher(each, each.server().base_url(), trusting({&key}), c.answer);

    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.alerts, c.alerts);
    EXPECT_EQ(run.questions.size(), c.asked ? 1u : 0u);
    const std::vector<std::string> requests = each.server().requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), kSharewarePath), c.fetched ? 1 : 0);
    const auto kept = file_content(each.working() / "brindel106.zip");
    EXPECT_EQ(kept, c.listed_kept_after ? std::optional<std::string>(listed) : std::nullopt);
    EXPECT_EQ(file_content(each.package() / "id1" / "pak0.pak"),
              c.exit_code == 0 ? std::optional<std::string>(kSharewarePak) : std::nullopt);
    const std::string log = support_log(each);
    const std::string refused =
        "kept file \"brindel106.zip\": not the file the manifest lists as \"" +
        std::string(kShareware) + "\"";
    EXPECT_EQ(log.find(refused) != std::string::npos, c.kept_differs) << log;
  }
}

TEST_F(VerifiedSequenceTest, FileTheManifestDoesNotListIsNotDownloaded) {
  struct Case {
    const char* unlisted;
    const char* message;
    bool kept_shareware;  // an archive from an earlier run is there
  };
  for (const Case& c :
       {Case{kPackage, kMessageNoPackage, false}, Case{kShareware, kMessageNoShareware, false},
        Case{kShareware, kMessageNoShareware, true}}) {
    SCOPED_TRACE(std::string(c.unlisted) + (c.kept_shareware ? " with a kept archive" : ""));
    LauncherFixture each;
    fs::create_directories(each.working());
    if (c.kept_shareware) {
      std::ofstream(each.working() / "brindel106.zip", std::ios::binary)
          << LauncherFixture::shareware_zip();
    }
    SignedDistribution d = SignedDistribution::healthy(each, "v2\n");
    d.unlisted = {c.unlisted};
    d.serve(each.server(), key);

    const Outcome run = run_launcher(each, each.server().base_url(), trusting({&key}));

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.alerts, std::vector<std::string>{c.message});
    const std::vector<std::string> requests = each.server().requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), path_of(c.unlisted)), 0);
    const std::string log = support_log(each);
    EXPECT_NE(log.find("download \"" + each.server().base_url() + path_of(c.unlisted) +
                       "\": not asked for: \"not listed in the manifest\""),
              std::string::npos)
        << log;
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(fs::exists(each.working() / c.unlisted));
    EXPECT_FALSE(file_content(each.record()));
  }
}

// Expiry is judged by the run's own clock, read as the run starts, and not by
// whatever time the test machine shows: each manifest's fate below is the
// opposite of what the machine's clock would decide. The run's start in the
// support log is that same moment.
TEST_F(VerifiedSequenceTest, ExpiryIsJudgedByTheClockOfTheRun) {
  constexpr std::int64_t kLongAgo = 1000000000;   // 2001-09-09
  constexpr std::int64_t kFarAhead = 4102444800;  // 2100-01-01
  struct Case {
    const char* name;
    std::int64_t expires;
    std::int64_t now;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"expired long ago, a second left by the run's clock", kLongAgo, kLongAgo - 1, true},
      {"expires far ahead, due by the run's clock", kFarAhead, kFarAhead, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFixture each;
    SignedDistribution d = SignedDistribution::healthy(each, "v1\n");
    d.expires = c.expires;
    d.serve(each.server(), key);
    each.options().clock = [now = c.now] { return now; };

    const Outcome run = run_launcher(each, each.server().base_url(), trusting({&key}));

    EXPECT_EQ(run.exit_code, c.accepted ? 0 : 1);
    EXPECT_EQ(run.alerts, c.accepted ? std::vector<std::string>{}
                                     : std::vector<std::string>{kMessageCannotVerify});
    EXPECT_EQ(file_content(each.record()).has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(each.server().requests(), std::vector<std::string>{kManifestPath});
      const std::string log = support_log(each);
      EXPECT_NE(log.find("refused: \"expired"), std::string::npos) << log;
    }
    const std::string log = file_content(each.working() / "brindellauncher.log").value_or("");
    EXPECT_EQ(log.rfind("run started " + launcher::format_utc_time(c.now) + ": ", 0), 0u) << log;
  }
}

TEST_F(VerifiedSequenceTest, WithoutAKeyWarnsOnceAndVerifiesNothing) {
  SignedDistribution d = SignedDistribution::healthy(f, "v2\n");
  // Neither a manifest nor the listing is looked at.
  d.listed[kPackage] = "some other archive";
  d.serve(f.server(), key);
  f.server().set(kManifestPath, test_support::Reply{200, "not a manifest\n", {}, {}, 0});

  const Outcome run = run_launcher(f, f.server().base_url(), {});

  expect_client_ran(run);
  EXPECT_EQ(run.errors, kWarningUnverified);
  const std::vector<std::string> requests = f.server().requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kManifestPath), 0);
  EXPECT_FALSE(fs::exists(f.working() / kAcceptedManifestFile));
}

}  // namespace
}  // namespace launcher_test
