// The package archive unpacked while it downloads, in whole runs against a
// real HTTP server: the staging is under way before the last byte has
// arrived, and what is installed is what the complete archive holds
// (contents, and the permissions its index gives). Bodies that differ from
// the index are refused while they arrive (tests/fault/hostile_package_test).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "distribution_names.h"
#include "expected_texts.h"
#include "file_content.h"
#include "launcher_fixture.h"
#include "launcher_sequence.h"
#include "package_index_file.h"
#include "sequence_run.h"
#include "signed_distribution.h"
#include "test_data.h"
#include "zstd_zip.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::Reply;
using test_support::run_sequence;
using test_support::zip_bytes;
using test_support::ZipEntry;

const char* const kDroppedStream = "from the complete file";

unsigned permissions_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.string().c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

unsigned creation_mask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

class StreamedInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.server().set(kLauncherVersionPath, reply("3\n"));
    f.server().set(kPackageVersionPath, reply("v2\n"));
    f.serve_archive(kSharewarePath, Archive::kGood, f.shareware_zip());
  }
  static Reply reply(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
  }

  int run() { return run_sequence({f.start(), f.server().base_url(), f.options()}).exit_code; }

  std::string log() const { return file_content(f.working() / "brindellauncher.log").value_or(""); }

  // Every entry is in the package folder as the archive holds it.
  void expect_installed(const std::vector<ZipEntry>& entries) const {
    const unsigned mask = creation_mask();
    for (const ZipEntry& entry : entries) {
      const fs::path path = f.working() / entry.path;
      SCOPED_TRACE(entry.path);
      switch (entry.kind) {
        case ZipEntry::Kind::kFile:
          EXPECT_TRUE(file_content(path) == entry.data) << "content differs";
          EXPECT_EQ(permissions_of(path), entry.mode & 0777 & ~mask);
          break;
        case ZipEntry::Kind::kFolder:
          EXPECT_TRUE(fs::is_directory(fs::symlink_status(path)));
          EXPECT_EQ(permissions_of(path), entry.mode & 0777 & ~mask);
          break;
        case ZipEntry::Kind::kLink:
          ASSERT_TRUE(fs::is_symlink(fs::symlink_status(path)));
          EXPECT_EQ(fs::read_symlink(path).string(), entry.data);
          break;
      }
    }
    EXPECT_FALSE(fs::exists(f.working() / "Staging"));
  }

  LauncherFixture f;
};

TEST_F(StreamedInstallTest, StagingRunsWhileTheArchiveArrivesAndGoesOnAfterABrokenTransfer) {
  if (!test_support::serves_index_to_keyless())
    GTEST_SKIP() << "without an index the archive is installed once it is complete";
  std::vector<ZipEntry> entries = f.package_entries("v2\n", Archive::kGood);
  entries.push_back(folder_entry("Halvory/data/"));
  for (int i = 0; i < 24; ++i) {
    entries.push_back(
        file_entry("Halvory/data/" + std::to_string(100 + i) + ".bin",
                   test_support::incompressible_bytes(64 * 1024, static_cast<unsigned>(i))));
  }
  Reply whole = reply(zip_bytes(entries));
  whole.ranges = true;
  whole.headers = {{"ETag", "\"package-v2\""}};
  Reply stalled = whole;
  stalled.fault = Reply::Fault::kStall;  // half the archive, then nothing
  f.server().set(kPackagePath, whole);
  f.server().set_next(kPackagePath, stalled);
  f.serve_index(whole.body);
  f.options().timeouts = {std::chrono::milliseconds(5000), std::chrono::milliseconds(1500)};
  f.options().retry = {4, std::chrono::milliseconds(50)};

  // The first data file is staged while the transfer stalls half-way.
  const fs::path first_staged = f.working() / "Staging" / "Halvory" / "data" / "100.bin";
  std::atomic<int> exit_code{-1};
  std::thread launcher_run([&] { exit_code = run(); });
  bool staged_while_stalled = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (exit_code == -1 && std::chrono::steady_clock::now() < deadline && !staged_while_stalled) {
    const std::vector<test_support::RequestRecord> log = f.server().request_log();
    int package_requests = 0;
    for (const auto& record : log) package_requests += record.path == kPackagePath ? 1 : 0;
    staged_while_stalled = package_requests == 1 && fs::exists(first_staged);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  launcher_run.join();
  EXPECT_TRUE(staged_while_stalled) << "nothing was staged before the archive was complete";
  ASSERT_EQ(exit_code, 0);
  expect_installed(entries);
  EXPECT_EQ(log().find(kDroppedStream), std::string::npos) << log();
  // The second attempt asked only for the rest.
  std::vector<std::string> ranges;
  for (const auto& record : f.server().request_log()) {
    if (record.path == kPackagePath)
      ranges.push_back(record.range);
  }
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "");
  EXPECT_NE(ranges[1], "");
}

// A text that compresses well, of many compressor blocks.
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the survey's data\n";
  return text;
}

struct ShapeCase {
  const char* name;
  std::vector<ZipEntry> extra;
  // Written as the publishing tool writes --compression zstd (zstd_zip.h).
  bool zstd = false;
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
  *out << c.name;
}

class StreamedShapeTest : public StreamedInstallTest,
                          public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(StreamedShapeTest, InstalledPackageIsTheCompleteArchive) {
  const ShapeCase& c = GetParam();
  std::vector<ZipEntry> entries = f.package_entries("v2\n", Archive::kGood);
  entries.insert(entries.end(), c.extra.begin(), c.extra.end());
  const std::string zip = c.zstd ? test_support::zstd_zip_bytes(entries) : zip_bytes(entries);
  f.server().set(kPackagePath, reply(zip));
  f.serve_index(zip);
  ASSERT_EQ(run(), 0) << log();
  expect_installed(entries);
  EXPECT_EQ(log().find(kDroppedStream), std::string::npos) << log();
  EXPECT_EQ(file_content(f.record()), f.expected_record());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, StreamedShapeTest,
    ::testing::Values(
        // The streaming reader sees no permissions: they come from the index.
        ShapeCase{"Permissions",
                  {file_entry("Halvory/tool.sh", "#!/bin/sh\n", 0755),
                   file_entry("Halvory/private.txt", "mine", 0600),
                   file_entry("Halvory/shared.txt", "ours", 0664),
                   {ZipEntry::Kind::kFolder, "Halvory/locked/", "", 0700},
                   file_entry("Halvory/locked/inside.txt", "in", 0640)}},
        ShapeCase{"EmptyFileAndFolder",
                  {file_entry("Halvory/empty.txt", ""), folder_entry("Halvory/nothing/")}},
        // Frames of several blocks, one beside a stored entry; without an
        // index (the plain runs) the archive library reads them.
        ShapeCase{
            "ZstandardEntries",
            {folder_entry("Halvory/data/"),
             file_entry("Halvory/data/text.txt", numbered_lines(30000)),
             file_entry("Halvory/data/noise.bin", test_support::incompressible_bytes(70000, 6)),
             file_entry("Halvory/tool.sh", std::string(5000, '#') + "\n", 0755)},
            true}),
    [](const ::testing::TestParamInfo<ShapeCase>& param) { return param.param.name; });

// An item of the client's own where the update puts a folder: nothing is
// installed and the support log names it; the verified archive stays, and
// once the item is gone the next run installs it without a download.
TEST_F(StreamedInstallTest, ClientsOwnItemInTheWayKeepsTheArchiveForTheNextRun) {
  f.server().set(kPackageVersionPath, reply("v1\n"));
  f.serve_package("v1\n", Archive::kGood);
  ASSERT_EQ(run(), 0) << log();
  std::ofstream(f.package() / "saves") << "the client's saved game";

  std::vector<ZipEntry> v2 = f.package_entries("v2\n", Archive::kGood);
  v2.push_back(folder_entry("Halvory/saves/"));
  v2.push_back(file_entry("Halvory/saves/readme.txt", "saves go here"));
  const std::string zip = zip_bytes(v2);
  f.server().set(kPackageVersionPath, reply("v2\n"));
  f.server().set(kPackagePath, reply(zip));
  f.serve_index(zip);
  const test_support::SequenceResult blocked =
      run_sequence({f.start(), f.server().base_url(), f.options()});
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_EQ(blocked.alerts, std::vector<std::string>{test_support::kMessageNoExtract});
  EXPECT_NE(log().find("not installed: \"Halvory/saves\""), std::string::npos) << log();
  EXPECT_EQ(file_content(f.package() / "saves"), "the client's saved game");
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v1\n");
  EXPECT_TRUE(file_content(f.working() / "Halvory-Win32.zip") == zip);

  fs::remove(f.package() / "saves");
  f.server().clear_requests();
  ASSERT_EQ(run(), 0) << log();
  const std::vector<std::string> requests = f.server().requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kPackagePath), 0)
      << "the kept archive was downloaded again";
  expect_installed(v2);
}

// A part of the package kept by an earlier run spoils the whole archive (a
// byte of it changed on the disk): the resumed archive fails its manifest
// line, and the run fetches it once more from the first byte, into a fresh
// staging, and installs it. A server whose own archive is bad fails the run
// after that one fresh start, with the message of a failed download.
TEST_F(StreamedInstallTest, KeptPartThatSpoilsTheArchiveIsFetchedOnceMoreFromTheFirstByte) {
  const launcher::SecretKey key = new_key();
  launcher::ManifestTrust trust;
  trust.keys.push_back(key.public_key());
  SignedDistribution d = SignedDistribution::healthy(f, "v2\n");
  const std::string zip = d.files.at(launcher::kServerPackageArchive);
  const std::size_t kept = zip.size() / 2;
  const auto keep_part = [&](std::size_t changed_at) {
    std::string part = zip.substr(0, kept);
    part[changed_at] = static_cast<char>(part[changed_at] ^ 0x20);
    fs::create_directories(f.working());
    std::ofstream(f.working() / "Halvory-Win32.zip.part", std::ios::binary) << part;
    std::ofstream(f.working() / "Halvory-Win32.zip.part.resume")
        << "validator \"package-v2\"\nsize " << zip.size() << "\n";
  };
  const auto serve_archive = [&](const std::string& body) {
    Reply archive = reply(body);
    archive.ranges = true;
    archive.headers = {{"ETag", "\"package-v2\""}};
    f.server().set(kPackagePath, archive);
  };
  const auto package_ranges = [&] {
    std::vector<std::string> ranges;
    for (const auto& record : f.server().request_log()) {
      if (record.path == kPackagePath)
        ranges.push_back(record.range);
    }
    return ranges;
  };
  const std::vector<std::string> kept_then_whole = {"bytes=" + std::to_string(kept) + "-", ""};
  d.serve(f.server(), key);

  std::string bad = zip;
  bad[kept + 40] = static_cast<char>(bad[kept + 40] ^ 0x20);
  serve_archive(bad);
  keep_part(kept / 3);
  const test_support::SequenceResult failed =
      run_sequence(test_support::SequenceRun(f.start(), f.server().base_url(), f.options(), trust));
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.alerts, std::vector<std::string>{test_support::kMessageNoPackage});
  EXPECT_EQ(package_ranges(), kept_then_whole);
  EXPECT_FALSE(fs::exists(f.package() / "Version.txt"));
  EXPECT_FALSE(fs::exists(f.working() / "Halvory-Win32.zip.part"));
  EXPECT_FALSE(fs::exists(f.working() / "Staging"));

  serve_archive(zip);
  keep_part(kept / 3);
  f.server().clear_requests();
  fs::remove(f.working() / "brindellauncher.log");
  const test_support::SequenceResult repaired =
      run_sequence(test_support::SequenceRun(f.start(), f.server().base_url(), f.options(), trust));
  EXPECT_EQ(repaired.exit_code, 0) << log();
  EXPECT_TRUE(repaired.alerts.empty()) << repaired.alerts.front();
  EXPECT_EQ(package_ranges(), kept_then_whole);
  EXPECT_NE(log().find("over from the first byte with a fresh check: the file went on from the " +
                       std::to_string(kept) + " bytes kept and was refused"),
            std::string::npos)
      << log();
  expect_installed(f.package_entries("v2\n", Archive::kGood));
  EXPECT_EQ(file_content(f.record()), f.expected_record());
}

}  // namespace
}  // namespace launcher_test
