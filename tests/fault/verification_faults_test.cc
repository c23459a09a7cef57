// A launcher that verifies, against every way a server can hand it files the
// survey team did not sign: altered, short, long and endless downloads, a
// package index that is missing, unlisted, altered, too large or malformed,
// and manifests that are forged, altered, unsigned, too large, replayed,
// reused, expired or missing. Each case checks the message and exit code,
// that the client was not started and that nothing but the working folder's
// downloads changed (so nothing was unpacked), what the support log says for
// a refused index, and then that the next run against a healthy server
// installs the newest package and starts the client.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "distribution_names.h"
#include "endless_server.h"
#include "expected_texts.h"
#include "file_content.h"
#include "folder_tree.h"
#include "launcher_fixture.h"
#include "manifest_signature.h"
#include "package_index.h"
#include "sequence_run.h"
#include "signed_distribution.h"

namespace fault_test {
namespace {

using test_support::run_sequence;
using test_support::SequenceResult;
using test_support::StepHook;

namespace fs = std::filesystem;
using launcher_test::kAcceptedManifestFile;
using launcher_test::kManifestPath;
using launcher_test::LauncherFixture;
using launcher_test::SignedDistribution;
using test_support::file_content;
using test_support::HttpTestServer;
using test_support::Reply;

// Short names for the table below.
const char* const kCheck = test_support::kMessageCannotCheck;
const char* const kVerify = test_support::kMessageCannotVerify;
const char* const kNoLatest = test_support::kMessageNoLatestVersion;
const char* const kNoPackage = test_support::kMessageNoPackage;
const char* const kNoShareware = test_support::kMessageNoShareware;

const char* const kPackage = launcher::kServerPackageArchive;
const char* const kIndex = launcher::kServerPackageIndex;
const char* const kShareware = launcher::kServerSharewareArchive;

// What a failed run may change: the downloads of the working folder (and the
// package, where the failed download comes after it was installed).
const char* const kAcceptedPath = "Halvory/Accepted_Manifest.txt";
const char* const kPackageFolderPath = "Halvory/Halvory";
const char* const kInstalledIndexPath = "Halvory/Installed_Index.txt";
const char* const kInstalledRecordPath = "Halvory/Installed_Files.txt";
const std::set<std::string> kDownloads = {"Halvory/BrindelLauncher-Win32_Version.txt",
                                          "Halvory/Halvory-Win32_Version.txt",
                                          "Halvory/Halvory-Win32.zip",
                                          "Halvory/Halvory-Win32_Index.txt",
                                          "Halvory/brindel106.zip",
                                          "Halvory/Halvory-Win32_Manifest.txt",
                                          "Halvory/Accepted_Manifest.txt"};

// As in the download fault sweep: outlasts a healthy first byte under the
// sanitizers, keeps a broken case short.
constexpr auto kStallTimeout = std::chrono::milliseconds(2000);
// Failures are tried again as in a real run, only without the pauses.
constexpr auto kRetryPause = std::chrono::milliseconds(1);

// Serials: the update run's installation accepted kInstalledSerial; a case
// serves kCaseSerial unless it is about serials; the repair serves a later one.
constexpr std::uint64_t kInstalledSerial = 10;
constexpr std::uint64_t kCaseSerial = 11;
constexpr std::uint64_t kRepairSerial = 20;

enum class Fault {
  kPackageByteChanged,
  kPackageShorter,
  kPackageLonger,
  kPackageEndless,
  kSharewareByteChanged,
  kLauncherVersionDiffers,
  kPackageVersionDiffers,
  kIndexMissing,
  kIndexUnlisted,
  kIndexByteChanged,
  kIndexLongerThanItsLine,
  kIndexBeyondTheCap,
  kIndexMalformed,
  kManifestOtherKey,
  kManifestByteChanged,
  kManifestNoSignature,
  kManifestTooLarge,
  kManifestOlderReplayed,
  kManifestSameSerialOtherContent,
  kManifestExpired,
  kManifestMissing,
  kManifestRedirect,
  kManifestEmpty,
};
// A first run finds an empty working folder; an update run finds the v1
// installation that a healthy verified run left, with its accepted manifest.
enum class Start { kFirstRun, kUpdateRun };

struct Case {
  const char* name;
  Fault fault;
  Start start;
  const char* message;
  int exit_code;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// clang-format off
const Case kCases[] = {
  {"PackageByteChanged_FirstRun", Fault::kPackageByteChanged, Start::kFirstRun, kNoPackage, 1},
  {"PackageByteChanged_UpdateRun", Fault::kPackageByteChanged, Start::kUpdateRun, kNoPackage, 1},
  {"PackageShorter_FirstRun", Fault::kPackageShorter, Start::kFirstRun, kNoPackage, 1},
  {"PackageLonger_UpdateRun", Fault::kPackageLonger, Start::kUpdateRun, kNoPackage, 1},
  {"PackageEndless_FirstRun", Fault::kPackageEndless, Start::kFirstRun, kNoPackage, 1},
  {"SharewareByteChanged_FirstRun", Fault::kSharewareByteChanged, Start::kFirstRun, kNoShareware, 1},
  {"LauncherVersionDiffers_FirstRun", Fault::kLauncherVersionDiffers, Start::kFirstRun, kCheck, 0},
  {"LauncherVersionDiffers_UpdateRun", Fault::kLauncherVersionDiffers, Start::kUpdateRun, kCheck, 0},
  {"PackageVersionDiffers_UpdateRun", Fault::kPackageVersionDiffers, Start::kUpdateRun, kNoLatest, 1},
  // An index that cannot be had at all fails as the package download would.
  {"IndexMissing_FirstRun", Fault::kIndexMissing, Start::kFirstRun, kNoPackage, 1},
  {"IndexMissing_UpdateRun", Fault::kIndexMissing, Start::kUpdateRun, kNoPackage, 1},
  {"IndexUnlisted_FirstRun", Fault::kIndexUnlisted, Start::kFirstRun, kVerify, 1},
  {"IndexUnlisted_UpdateRun", Fault::kIndexUnlisted, Start::kUpdateRun, kVerify, 1},
  {"IndexByteChanged_FirstRun", Fault::kIndexByteChanged, Start::kFirstRun, kVerify, 1},
  {"IndexByteChanged_UpdateRun", Fault::kIndexByteChanged, Start::kUpdateRun, kVerify, 1},
  {"IndexLongerThanItsLine_UpdateRun", Fault::kIndexLongerThanItsLine, Start::kUpdateRun, kVerify, 1},
  {"IndexBeyondTheCap_FirstRun", Fault::kIndexBeyondTheCap, Start::kFirstRun, kVerify, 1},
  {"IndexMalformed_FirstRun", Fault::kIndexMalformed, Start::kFirstRun, kVerify, 1},
  {"IndexMalformed_UpdateRun", Fault::kIndexMalformed, Start::kUpdateRun, kVerify, 1},
  {"ManifestOtherKey_FirstRun", Fault::kManifestOtherKey, Start::kFirstRun, kVerify, 1},
  {"ManifestOtherKey_UpdateRun", Fault::kManifestOtherKey, Start::kUpdateRun, kVerify, 1},
  {"ManifestByteChanged_UpdateRun", Fault::kManifestByteChanged, Start::kUpdateRun, kVerify, 1},
  {"ManifestNoSignature_FirstRun", Fault::kManifestNoSignature, Start::kFirstRun, kVerify, 1},
  {"ManifestTooLarge_FirstRun", Fault::kManifestTooLarge, Start::kFirstRun, kVerify, 1},
  {"ManifestOlderReplayed_UpdateRun", Fault::kManifestOlderReplayed, Start::kUpdateRun, kVerify, 1},
  {"ManifestSameSerialOtherContent_UpdateRun", Fault::kManifestSameSerialOtherContent,
   Start::kUpdateRun, kVerify, 1},
  {"ManifestExpired_FirstRun", Fault::kManifestExpired, Start::kFirstRun, kVerify, 1},
  {"ManifestExpired_UpdateRun", Fault::kManifestExpired, Start::kUpdateRun, kVerify, 1},
  {"ManifestMissing_FirstRun", Fault::kManifestMissing, Start::kFirstRun, kVerify, 1},
  {"ManifestMissing_UpdateRun", Fault::kManifestMissing, Start::kUpdateRun, kVerify, 1},
  {"ManifestRedirect_UpdateRun", Fault::kManifestRedirect, Start::kUpdateRun, kVerify, 1},
  {"ManifestEmpty_FirstRun", Fault::kManifestEmpty, Start::kFirstRun, kVerify, 1},
};
// clang-format on

// Whether the case's manifest itself is refused (and so never accepted).
bool manifest_refused(Fault fault) {
  switch (fault) {
    case Fault::kManifestOtherKey:
    case Fault::kManifestByteChanged:
    case Fault::kManifestNoSignature:
    case Fault::kManifestTooLarge:
    case Fault::kManifestOlderReplayed:
    case Fault::kManifestSameSerialOtherContent:
    case Fault::kManifestExpired:
    case Fault::kManifestMissing:
    case Fault::kManifestRedirect:
    case Fault::kManifestEmpty:
      return true;
    default:
      return false;
  }
}

// What the support log must say of a case about the index: why it was
// refused, so that a case cannot pass for another reason. Null for the rest.
const char* index_log_says(Fault fault) {
  switch (fault) {
    case Fault::kIndexMissing:
      return "Halvory-Win32_Index.txt\": failed: \"HTTP status 404\"";
    case Fault::kIndexUnlisted:
      return "package index \"Halvory-Win32_Index.txt\" refused: \"the manifest does not list it\"";
    case Fault::kIndexByteChanged:
    case Fault::kIndexLongerThanItsLine:
      return "package index \"Halvory-Win32_Index.txt\" refused: \"the body is not the index the "
             "manifest lists, or is too large\"";
    case Fault::kIndexBeyondTheCap:
      return " bytes, more than an index may hold\"";
    case Fault::kIndexMalformed:
      return "package index \"Halvory-Win32_Index.txt\" refused: \"malformed at line 2\"";
    default:
      return nullptr;
  }
}

std::string one_byte_changed(std::string bytes) {
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
  return bytes;
}

Reply answer(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// A manifest signed as it should be whose text is longer than a manifest may
// be, through file lines for files nobody serves.
std::string oversized_manifest(const SignedDistribution& d, const launcher::SecretKey& key) {
  launcher::Manifest manifest = d.manifest();
  while (launcher::format_manifest_body(manifest).size() <= launcher::kManifestMaxBytes) {
    launcher::ManifestFile extra = manifest.files.front();
    extra.name = "extra-" + std::to_string(manifest.files.size());
    manifest.files.push_back(extra);
  }
  return launcher::sign_manifest(launcher::format_manifest_body(manifest), key);
}

// A well-formed index of `index_text`'s entries, made longer than an index may
// be by folders that no archive holds, so that only its size is wrong.
std::string index_beyond_the_cap(const std::string& index_text) {
  launcher::PackageIndex index = launcher::parse_package_index(index_text).index;
  const launcher::IndexEntry folder = index.entries.front();
  std::uint64_t offset = index.entries.back().offset;
  const std::string padding(150, 'p');
  std::string text = launcher::format_package_index(index);
  while (text.size() <= launcher::kPackageIndexMaxBytes) {
    // Each line is longer than its name, so this reaches the cap at once.
    const std::size_t lines = (launcher::kPackageIndexMaxBytes - text.size()) / padding.size() + 1;
    for (std::size_t i = 0; i < lines; ++i) {
      launcher::IndexEntry extra = folder;
      extra.name = "Halvory/" + padding + std::to_string(index.entries.size()) + "/";
      extra.offset = ++offset;
      index.entries.push_back(extra);
    }
    text = launcher::format_package_index(index);
  }
  return text;
}

// The index with an `unpacked` total one byte more than its entries' sum.
std::string index_miscounted(const std::string& index_text) {
  launcher::PackageIndex index = launcher::parse_package_index(index_text).index;
  ++index.unpacked;
  return launcher::format_package_index(index);
}

class VerificationFaultTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    f.options().timeouts = {std::chrono::seconds(5), kStallTimeout};
    f.options().retry.first_pause = kRetryPause;
    trust_.keys = {key_.public_key()};
    fs::create_directories(f.working());
  }

  SequenceResult run_against(HttpTestServer& server) {
    return run_sequence({f.start(), server.base_url(), f.options(), trust_});
  }

  // Serves `d` signed by the trusted key and runs the launcher against it.
  SequenceResult run_healthy(const SignedDistribution& d) {
    HttpTestServer server;
    d.serve(server, key_);
    return run_against(server);
  }

  // Breaks a healthy v2 distribution of serial kCaseSerial as the case says
  // and runs the launcher against it.
  SequenceResult run_broken(const Case& c) {
    SignedDistribution d = SignedDistribution::healthy(f, "v2\n");
    d.serial = kCaseSerial;
    HttpTestServer server;
    switch (c.fault) {
      case Fault::kPackageByteChanged:
        d.listed[kPackage] = d.files[kPackage];
        d.files[kPackage] = one_byte_changed(d.files[kPackage]);
        break;
      case Fault::kPackageShorter:
        d.listed[kPackage] = d.files[kPackage];
        d.files[kPackage].pop_back();
        break;
      case Fault::kPackageLonger:
        d.listed[kPackage] = d.files[kPackage];
        d.files[kPackage] += "PK";
        break;
      case Fault::kPackageEndless:
        return run_endless_package(d);
      case Fault::kSharewareByteChanged:
        d.listed[kShareware] = d.files[kShareware];
        d.files[kShareware] = one_byte_changed(d.files[kShareware]);
        break;
      case Fault::kLauncherVersionDiffers:
        // Listed as other bytes than the copy an earlier run kept, so that
        // the kept copy cannot stand for it and the served file is asked for.
        d.listed[launcher::kServerLauncherVersion] = "3\n";
        d.files[launcher::kServerLauncherVersion] = "4\r\n";
        break;
      case Fault::kPackageVersionDiffers:
        d.listed[launcher::kServerPackageVersion] = "v2\n";
        d.files[launcher::kServerPackageVersion] = "v3\n";
        break;
      case Fault::kIndexMissing:
        d.serve(server, key_);
        server.set(launcher_test::kIndexPath, answer(404, "<html>not found</html>"));
        return run_against(server);
      case Fault::kIndexUnlisted:
        d.unlisted = {kIndex};
        break;
      case Fault::kIndexByteChanged:
        d.listed[kIndex] = d.files[kIndex];
        d.files[kIndex] = one_byte_changed(d.files[kIndex]);
        break;
      case Fault::kIndexLongerThanItsLine:
        d.listed[kIndex] = d.files[kIndex];
        d.files[kIndex] += d.files[kIndex];
        break;
      case Fault::kIndexBeyondTheCap:
        d.files[kIndex] = index_beyond_the_cap(d.files[kIndex]);
        break;
      case Fault::kIndexMalformed:
        d.files[kIndex] = index_miscounted(d.files[kIndex]);
        break;
      default:
        d.serve(server, key_);
        server.set(kManifestPath, broken_manifest(c.fault, d));
        return run_against(server);
    }
    d.serve(server, key_);
    return run_against(server);
  }

  Reply broken_manifest(Fault fault, SignedDistribution& d) {
    switch (fault) {
      case Fault::kManifestOtherKey:
        return answer(200, d.manifest_text(launcher_test::new_key()));
      case Fault::kManifestByteChanged: {
        std::string text = d.manifest_text(key_);
        const std::size_t serial = text.find("serial 11\n");
        text[serial + 8] = '2';
        return answer(200, text);
      }
      case Fault::kManifestNoSignature:
        return answer(200, launcher::format_manifest_body(d.manifest()));
      case Fault::kManifestTooLarge:
        return answer(200, oversized_manifest(d, key_));
      case Fault::kManifestOlderReplayed: {
        // What the server offered before v1: validly signed, not expired.
        SignedDistribution older = SignedDistribution::healthy(f, "v0\n");
        older.serial = kInstalledSerial - 1;
        return answer(200, older.manifest_text(key_));
      }
      case Fault::kManifestSameSerialOtherContent:
        d.serial = kInstalledSerial;
        return answer(200, d.manifest_text(key_));
      case Fault::kManifestExpired:
        d.expires = launcher_test::days_from_now(-1);
        return answer(200, d.manifest_text(key_));
      case Fault::kManifestMissing:
        return answer(404, "<html>not found</html>");
      case Fault::kManifestRedirect: {
        Reply moved = answer(302, "<html>moved</html>");
        moved.headers = {{"Location", "/elsewhere/Halvory-Win32_Manifest.txt"}};
        return moved;
      }
      case Fault::kManifestEmpty:
        return answer(200, "");
      default:
        break;
    }
    ADD_FAILURE() << "no manifest fault";
    return {};
  }

  // Every file served whole by a server whose package archive never ends.
  SequenceResult run_endless_package(const SignedDistribution& d) {
    std::map<std::string, std::string> files;
    for (const auto& [name, content] : d.files) {
      if (name != kPackage)
        files["/" + name] = content;
    }
    files[kManifestPath] = d.manifest_text(key_);
    download_test::EndlessServer server(files);
    const SequenceResult result = run_sequence({f.start(), server.base_url(), f.options(), trust_});
    EXPECT_LT(server.sent_bytes(), 64u * 1024 * 1024) << "the transfer was not stopped";
    return result;
  }

  LauncherFixture f;
  const launcher::SecretKey key_ = launcher_test::new_key();
  launcher::ManifestTrust trust_;
};

TEST_P(VerificationFaultTest, EndsAsTheTableSaysChangesOnlyDownloadsAndTheNextRunRepairs) {
  const Case& c = GetParam();
  if (c.start == Start::kUpdateRun) {
    SignedDistribution v1 = SignedDistribution::healthy(f, "v1\n");
    v1.serial = kInstalledSerial;
    ASSERT_EQ(run_healthy(v1).exit_code, 0);
    ASSERT_EQ(file_content(f.package() / "Version.txt"), "v1\n");
    fs::remove(f.record());
  }
  // The shareware archive is fetched after the package was installed whole.
  std::set<std::string> may_change = kDownloads;
  if (c.fault == Fault::kSharewareByteChanged) {
    may_change.insert(kPackageFolderPath);
    may_change.insert(kInstalledIndexPath);
    may_change.insert(kInstalledRecordPath);
  }
  const FolderTree before = snapshot(f.start(), {kAcceptedPath});
  const FolderTree outside_before = snapshot(f.start(), may_change);
  const std::optional<std::string> accepted_before =
      file_content(f.working() / kAcceptedManifestFile);

  const SequenceResult run = run_broken(c);

  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.alerts, std::vector<std::string>{c.message});
  EXPECT_FALSE(file_content(f.record())) << "the client was started";
  for (const std::string& change : changed_paths(outside_before, snapshot(f.start(), may_change)))
    ADD_FAILURE() << "outside the downloads: " << change;
  const std::optional<std::string> accepted = file_content(f.working() / kAcceptedManifestFile);
  if (manifest_refused(c.fault)) {
    EXPECT_EQ(accepted, accepted_before) << "a refused manifest replaced the accepted one";
  } else {
    // The manifest was sound; a download failed its line or the index.
    EXPECT_NE(accepted.value_or("").find("\nserial 11\n"), std::string::npos);
  }
  if (const char* says = index_log_says(c.fault)) {
    const std::string log = file_content(f.working() / "brindellauncher.log").value_or("");
    EXPECT_NE(log.find(says), std::string::npos) << log;
  }
  const FolderTree after = snapshot(f.start(), {kAcceptedPath});

  fs::remove(f.record());
  SignedDistribution repair = SignedDistribution::healthy(f, "v2\n");
  repair.serial = kRepairSerial;
  const SequenceResult healthy_run = run_healthy(repair);
  EXPECT_EQ(healthy_run.exit_code, 0);
  EXPECT_TRUE(healthy_run.alerts.empty()) << healthy_run.alerts.front();
  EXPECT_EQ(file_content(f.record()), f.expected_record());
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
  EXPECT_EQ(file_content(f.package() / "id1" / "pak0.pak"), launcher_test::kSharewarePak);
  for (const std::string& wrong : wrong_paths(before, after, snapshot(f.start(), {kAcceptedPath})))
    ADD_FAILURE() << "after the failed run " << wrong;
}

INSTANTIATE_TEST_SUITE_P(Verification, VerificationFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& run) {
                           return std::string(run.param.name);
                         });

}  // namespace
}  // namespace fault_test
