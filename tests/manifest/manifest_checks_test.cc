// Freshness and serial numbers: a server cannot hold a launcher on old files
// by replaying a manifest that was once genuine.
#include "manifest_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "manifest_samples.h"
#include "manifest_signature.h"

namespace {

using launcher::AcceptedManifest;
using launcher::ManifestError;
using manifest_test::kSampleExpiry;

// The expiry second itself no longer counts as valid: one second before it the manifest passes, at
// it the manifest is refused.
TEST(ManifestChecks, ExpiresAtItsExpiryTime) {
  const launcher::Manifest manifest = manifest_test::sample_manifest();
  EXPECT_EQ(launcher::check_not_expired(manifest, 0), ManifestError::kNone);
  EXPECT_EQ(launcher::check_not_expired(manifest, kSampleExpiry - 1), ManifestError::kNone);
  EXPECT_EQ(launcher::check_not_expired(manifest, kSampleExpiry), ManifestError::kExpired);
  EXPECT_EQ(launcher::check_not_expired(manifest, kSampleExpiry + 86400), ManifestError::kExpired);
}

// `serial` and `text` belong to the manifest being judged, `accepted` is the one taken earlier,
// and nullopt means that there was none.
struct SerialCase {
  const char* name;
  std::uint64_t serial;
  std::string text;
  std::uint64_t minimum;
  std::optional<AcceptedManifest> accepted;
  ManifestError expected;
};

// check_serial compares the texts only as bytes, so these need not be real manifests. The text
// decides only when both serials are equal. Serial 7 against an accepted 8 is a rollback even with
// the same bytes, and against a minimum of 9 it is reported as below the minimum, although it is
// older than the accepted 8 too. The largest serial must pass without the comparison overflowing.
TEST(ManifestChecks, SerialNeverGoesBack) {
  const std::string text = "manifest seven";
  const std::string other = "another manifest seven";
  const std::vector<SerialCase> cases = {
      {"first manifest", 7, text, 0, std::nullopt, ManifestError::kNone},
      {"at the built-in minimum", 7, text, 7, std::nullopt, ManifestError::kNone},
      {"below the built-in minimum", 7, text, 8, std::nullopt, ManifestError::kSerialBelowMinimum},
      {"newer than the accepted one", 7, text, 0, AcceptedManifest{6, other}, ManifestError::kNone},
      {"the accepted one again", 7, text, 0, AcceptedManifest{7, text}, ManifestError::kNone},
      {"same serial, other bytes", 7, text, 0, AcceptedManifest{7, other},
       ManifestError::kSerialReused},
      {"older than the accepted one", 7, text, 0, AcceptedManifest{8, other},
       ManifestError::kSerialRolledBack},
      {"older, same bytes", 7, text, 0, AcceptedManifest{8, text},
       ManifestError::kSerialRolledBack},
      {"minimum checked before the accepted one", 7, text, 9, AcceptedManifest{8, other},
       ManifestError::kSerialBelowMinimum},
      {"largest serial", UINT64_MAX, text, UINT64_MAX, AcceptedManifest{UINT64_MAX - 1, other},
       ManifestError::kNone},
  };
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(launcher::check_serial(c.serial, c.text, c.minimum, c.accepted), c.expected);
  }
}

TEST(ManifestChecks, AcceptRunsEveryCheckInOrder) {
  const std::string text = manifest_test::signed_sample();
  // The same body as `text`, serial 7 included, but signed by a key that the policy does not
  // trust.
  const std::string forged = manifest_test::signed_sample(manifest_test::second_key());
  launcher::ManifestPolicy policy;
  policy.trusted = {manifest_test::first_key().public_key()};
  // One minute is left before expiry, so the first calls can fail only on the serial checks.
  policy.now = kSampleExpiry - 60;

  auto result = launcher::accept_manifest(text, policy, std::nullopt);
  ASSERT_TRUE(result.ok()) << describe(result.error);
  EXPECT_EQ(result.manifest.serial, 7u);
  EXPECT_EQ(result.manifest.files.size(), 4u);

  EXPECT_EQ(launcher::accept_manifest(text, policy, AcceptedManifest{7, text}).error,
            ManifestError::kNone);
  // Here `forged` merely stands for other bytes accepted under serial 7; the manifest being judged
  // is still the properly signed one.
  EXPECT_EQ(launcher::accept_manifest(text, policy, AcceptedManifest{7, forged}).error,
            ManifestError::kSerialReused);
  EXPECT_EQ(launcher::accept_manifest(text, policy, AcceptedManifest{8, text}).error,
            ManifestError::kSerialRolledBack);
  // From here on the faults add up and none is undone, so the error returned shows which check
  // comes first. Serial 7 is now below the minimum; next the manifest is expired as well, and that
  // is what is reported; last, the signer is also untrusted, and that wins over both.
  policy.minimum_serial = 8;
  EXPECT_EQ(launcher::accept_manifest(text, policy, std::nullopt).error,
            ManifestError::kSerialBelowMinimum);
  policy.now = kSampleExpiry;
  EXPECT_EQ(launcher::accept_manifest(text, policy, std::nullopt).error, ManifestError::kExpired)
      << "an expired manifest is refused before its serial is looked at";
  EXPECT_EQ(launcher::accept_manifest(forged, policy, std::nullopt).error,
            ManifestError::kUntrustedKey)
      << "nothing of an unsigned manifest is looked at";
}

}  // namespace
