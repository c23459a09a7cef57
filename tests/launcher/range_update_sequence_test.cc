// Updates that fetch only what changed, run through the whole sequence of a
// launcher that verifies, against the real test server with ranges: what
// the server sent, what was installed, and every answer that must send the
// update back to the whole archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "current_folder_guard.h"
#include "expected_texts.h"
#include "file_content.h"
#include "file_edit.h"
#include "installed_record.h"
#include "launcher_fixture.h"
#include "package_index.h"
#include "package_index_file.h"
#include "platform/file_stamp.h"
#include "range_plan.h"
#include "sequence_run.h"
#include "signed_distribution.h"
#include "test_data.h"
#include "zip_local_header.h"
#include "zip_maker.h"
#include "zstd_zip.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::Reply;
using test_support::RequestRecord;
using test_support::ZipEntry;

constexpr char kEtag[] = "\"package-v2\"";

// The fixture's package and data files around it; v2 changes two of them
// (with 200 KB that stay the same between), adds one (after 400 KB more)
// and drops one.
std::vector<ZipEntry> package(const LauncherFixture& f, const std::string& version) {
  const bool second = version == "v2\n";
  std::vector<ZipEntry> entries = f.package_entries(version, Archive::kGood);
  entries.push_back(folder_entry("Halvory/data/"));
  entries.push_back(file_entry("Halvory/data/first.txt", second ? "first, changed" : "first"));
  entries.push_back(
      file_entry("Halvory/data/large.bin", test_support::incompressible_bytes(200 * 1024, 7)));
  entries.push_back(file_entry("Halvory/data/second.bin",
                               test_support::incompressible_bytes(20 * 1024, second ? 9 : 8)));
  entries.push_back(
      file_entry("Halvory/data/same.bin", test_support::incompressible_bytes(400 * 1024, 10)));
  entries.push_back(second ? file_entry("Halvory/data/added.txt", "added")
                           : file_entry("Halvory/data/dropped.txt", "dropped"));
  return entries;
}

constexpr char kPatchesPath[] = "/Halvory-Win32_Patches.bin";

// `bytes` with `with` written over it at `at`.
std::string edited(std::string bytes, std::size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

// Bytes the base has nowhere, which a patch can only carry as they are.
const std::string kThirdProgramBytes = test_support::incompressible_bytes(256, 25);

// Three versions of a package for patches: the program changes in a few
// places each time, the table once, the data file wholly from the first to
// the second and then in a few places; one file never changes.
std::vector<ZipEntry> patch_package(const LauncherFixture& f, int n) {
  const std::string program1 = test_support::incompressible_bytes(300 * 1024, 20);
  const std::string program2 = edited(program1, 1000, "program, second version");
  const std::string program3 = edited(program2, 200000, kThirdProgramBytes);
  const std::string table1 = test_support::incompressible_bytes(100 * 1024, 21);
  const std::string data2 = test_support::incompressible_bytes(60 * 1024, 23);
  std::vector<ZipEntry> entries = f.package_entries("v" + std::to_string(n) + "\n", Archive::kGood);
  entries.push_back(folder_entry("Halvory/data/"));
  entries.push_back(file_entry("Halvory/data/program.bin", n == 1   ? program1
                                                           : n == 2 ? program2
                                                                    : program3));
  entries.push_back(
      file_entry("Halvory/data/table.bin", n == 1 ? table1 : edited(table1, 50, "table, changed")));
  entries.push_back(
      file_entry("Halvory/data/data.bin", n == 1 ? test_support::incompressible_bytes(60 * 1024, 22)
                                          : n == 2 ? data2
                                                   : edited(data2, 30000, "data, third version")));
  entries.push_back(
      file_entry("Halvory/data/same.bin", test_support::incompressible_bytes(1024 * 1024, 24)));
  return entries;
}

// What the sequence leaves of a package in `root`: every file and folder
// below it with a file's content.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
    const std::string name = item.path().lexically_relative(root).generic_string();
    found[name] = item.is_directory() ? "<folder>" : file_content(item.path()).value_or("?");
  }
  return found;
}

std::map<std::string, std::string> tree_of(const std::vector<ZipEntry>& entries) {
  std::map<std::string, std::string> expected;
  for (const ZipEntry& entry : entries) {
    std::string name = entry.path.substr(std::string("Halvory/").size());
    if (name.empty())
      continue;
    if (entry.kind == ZipEntry::Kind::kFolder) {
      name.pop_back();
      expected[name] = "<folder>";
    } else {
      expected[name] = entry.data;
    }
  }
  return expected;
}

class RangeUpdateSequenceTest : public ::testing::Test {
 protected:
  // Serves `version` signed, its archive with ranges under kEtag.
  void serve(const std::string& version) { serve_entries(package(f, version), version); }

  // Serves `entries` as the package of `version`, as serve() does.
  void serve_entries(std::vector<ZipEntry> entries, const std::string& version) {
    entries_ = std::move(entries);
    distribution_ = SignedDistribution::healthy(f, version);
    const std::string zip =
        zstd_ ? test_support::zstd_zip_bytes(entries_) : test_support::zip_bytes(entries_);
    distribution_.files[launcher::kServerPackageArchive] = zip;
    distribution_.files[launcher::kServerPackageIndex] = test_support::package_index_text(zip);
    distribution_.serial = ++serial_;
    distribution_.serve(f.server(), key_);
    f.server().set(kPackagePath, archive_reply());
  }

  Reply archive_reply() const {
    Reply reply;
    reply.body = distribution_.files.at(launcher::kServerPackageArchive);
    reply.headers = {{"ETag", kEtag}};
    reply.ranges = true;
    return reply;
  }

  test_support::SequenceResult run(std::vector<std::string> args = {}) {
    f.server().clear_requests();
    launcher::ManifestTrust trust;
    trust.keys.push_back(key_.public_key());
    test_support::SequenceRun sequence(f.start(), f.server().base_url(), f.options(), trust);
    sequence.args = std::move(args);
    return test_support::run_sequence(sequence);
  }

  void install_first_version() {
    serve("v1\n");
    ASSERT_EQ(run().exit_code, 0);
    ASSERT_EQ(tree(f.package()).count("data/dropped.txt"), 1u);
  }

  std::vector<RequestRecord> archive_requests() {
    std::vector<RequestRecord> found;
    for (const RequestRecord& request : f.server().request_log()) {
      if (request.path == kPackagePath)
        found.push_back(request);
    }
    return found;
  }

  // The names of the index's entries whose local header and data lie in
  // `range` ("bytes=FIRST-LAST"; every entry for none).
  std::set<std::string> entries_within(const std::string& range) const {
    std::uint64_t first = 0;
    std::uint64_t last = UINT64_MAX;
    if (!range.empty()) {
      const std::size_t dash = range.find('-');
      first = std::stoull(range.substr(6, dash - 6));
      last = std::stoull(range.substr(dash + 1));
    }
    const launcher::PackageIndex index =
        launcher::parse_package_index(distribution_.files.at(launcher::kServerPackageIndex)).index;
    std::set<std::string> names;
    for (const launcher::IndexEntry& entry : index.entries) {
      if (entry.offset >= first && entry.offset + entry.compressed <= last)
        names.insert(entry.name);
    }
    return names;
  }

  // Every entry that a range of the last run held.
  std::set<std::string> fetched_by_range() {
    std::set<std::string> fetched;
    for (const RequestRecord& request : archive_requests()) {
      EXPECT_NE(request.range, "") << "the whole archive was asked for";
      const std::set<std::string> within = entries_within(request.range);
      fetched.insert(within.begin(), within.end());
    }
    return fetched;
  }

  std::map<std::string, std::string> expected_tree() const {
    std::map<std::string, std::string> expected = tree_of(entries_);
    expected["id1/pak0.pak"] = kSharewarePak;  // the shareware's, installed by the first run
    return expected;
  }

  // The first version installed, then the second by range: only what
  // changed is fetched, and the new version is installed byte for byte.
  void expect_update_by_range();

  // Serves version `n` of the patch package (patch_package) signed, with
  // the patches the publishing tool writes from the versions `earlier`,
  // the archive and the patch file both with ranges.
  void serve_patched(int n, const std::vector<int>& earlier) {
    entries_ = patch_package(f, n);
    distribution_ = SignedDistribution::healthy(f, entries_[1].data);
    const std::string zip = test_support::zip_bytes(entries_);
    std::vector<std::string> earlier_zips;
    for (const int m : earlier)
      earlier_zips.push_back(test_support::zip_bytes(patch_package(f, m)));
    const test_support::PatchedPackage patched = test_support::patched_package(zip, earlier_zips);
    distribution_.files[launcher::kServerPackageArchive] = zip;
    distribution_.files[launcher::kServerPackageIndex] = patched.index;
    if (!patched.patches.empty())
      distribution_.files[launcher::kServerPackagePatches] = patched.patches;
    distribution_.serial = ++serial_;
    distribution_.serve(f.server(), key_);
    f.server().set(kPackagePath, archive_reply());
    if (!patched.patches.empty())
      f.server().set(kPatchesPath, patches_reply());
  }

  Reply patches_reply() const {
    Reply reply;
    reply.body = distribution_.files.at(launcher::kServerPackagePatches);
    reply.headers = {{"ETag", "\"patches\""}};
    reply.ranges = true;
    return reply;
  }

  // A fresh installation of version `n` (published with patches from the
  // one before, which a first installation does not use).
  void install_patch_version(int n) {
    fs::remove_all(f.working());
    serve_patched(n, n > 1 ? std::vector<int>{n - 1} : std::vector<int>{});
    ASSERT_EQ(run().exit_code, 0);
    ASSERT_EQ(tree(f.package()), expected_tree());
  }

  // The patches the last run asked for: their entries, by the ranges of the
  // patch file it asked (each range whole within the file).
  std::set<std::string> fetched_by_patch() {
    const launcher::PackageIndex index =
        launcher::parse_package_index(distribution_.files.at(launcher::kServerPackageIndex)).index;
    std::set<std::string> fetched;
    for (const RequestRecord& request : f.server().request_log()) {
      if (request.path != kPatchesPath)
        continue;
      EXPECT_NE(request.range, "") << "the whole patch file was asked for";
      const std::size_t dash = request.range.find('-');
      const std::uint64_t first = std::stoull(request.range.substr(6, dash - 6));
      const std::uint64_t last = std::stoull(request.range.substr(dash + 1));
      for (const launcher::IndexPatch& patch : index.patches) {
        if (patch.offset >= first && patch.offset + patch.size - 1 <= last)
          fetched.insert(index.entries[patch.entry].name);
      }
    }
    return fetched;
  }

  LauncherFixture f;
  launcher::SecretKey key_ = new_key();
  std::uint64_t serial_ = 0;
  SignedDistribution distribution_;
  std::vector<ZipEntry> entries_;
  // Each archive's entries as Zstandard frames (zstd_zip.h).
  bool zstd_ = false;
};

void RangeUpdateSequenceTest::expect_update_by_range() {
  install_first_version();
  // A file of the participant's own stays.
  std::ofstream(f.package() / "id1" / "saved.sav", std::ios::binary) << "progress";
  serve("v2\n");
  const test_support::SequenceResult updated = run();
  ASSERT_EQ(updated.exit_code, 0) << (updated.alerts.empty() ? "" : updated.alerts.front());
  std::map<std::string, std::string> expected = expected_tree();
  expected["id1/saved.sav"] = "progress";
  EXPECT_EQ(tree(f.package()), expected);

  // Ranges that hold what changed, and the small entries between them, but
  // neither of the large files that stayed the same. (How many depends on
  // the client's size, which a sanitizer's build makes larger than 64 KiB.)
  const std::vector<RequestRecord> asked = archive_requests();
  std::set<std::string> fetched;
  std::size_t sent = 0;
  for (const RequestRecord& request : asked) {
    EXPECT_NE(request.range, "") << "the whole archive was asked for";
    const std::set<std::string> within = entries_within(request.range);
    fetched.insert(within.begin(), within.end());
    sent += request.body_bytes_sent;
  }
  for (const char* changed : {"Halvory/Version.txt", "Halvory/data/first.txt",
                              "Halvory/data/second.bin", "Halvory/data/added.txt"})
    EXPECT_EQ(fetched.count(changed), 1u) << changed;
  EXPECT_EQ(fetched.count("Halvory/data/large.bin"), 0u);
  EXPECT_EQ(fetched.count("Halvory/data/same.bin"), 0u);
  EXPECT_LT(sent, 100u * 1024);
  EXPECT_NE(f.support_log().find("updated by range"), std::string::npos) << f.support_log();
  EXPECT_FALSE(fs::exists(f.working() / launcher::kServerPackageArchive));
}

TEST_F(RangeUpdateSequenceTest, AnUpdateFetchesOnlyTheChangedEntriesAndInstallsTheNewVersion) {
  expect_update_by_range();
}

TEST_F(RangeUpdateSequenceTest, AZstandardPackageUpdatesByRangeAsADeflatedOneDoes) {
  zstd_ = true;
  expect_update_by_range();
  const launcher::PackageIndex index =
      launcher::parse_package_index(distribution_.files.at(launcher::kServerPackageIndex)).index;
  const auto client = std::find_if(
      index.entries.begin(), index.entries.end(),
      [](const launcher::IndexEntry& entry) { return entry.name == "Halvory/brindelclient.exe"; });
  ASSERT_NE(client, index.entries.end());
  EXPECT_EQ(client->method, launcher::kZipMethodZstandard) << "the client is a Zstandard frame";
}

// Names beyond ASCII (accented Latin, Greek, CJK, mixed in folders): the
// changed entry is fetched by its range and the rest stays, the dropped one
// is removed, each installed byte for byte under its own name.
TEST_F(RangeUpdateSequenceTest, NamesBeyondAsciiAreUpdatedByRange) {
  const auto named = [this](const std::string& version) {
    const bool second = version == "v2\n";
    std::vector<ZipEntry> entries = f.package_entries(version, Archive::kGood);
    for (const char* folder : {"Halvory/Ελληνικά/", "Halvory/漢字/", "Halvory/Größe ελ 字/"})
      entries.push_back(folder_entry(folder));
    entries.push_back(file_entry("Halvory/données.txt", second ? "changed données" : "données"));
    entries.push_back(file_entry("Halvory/Ελληνικά/μεγάλο.bin",
                                 test_support::incompressible_bytes(300 * 1024, 11)));
    entries.push_back(file_entry("Halvory/漢字/中文.txt", "中文"));
    entries.push_back(second ? file_entry("Halvory/Größe ελ 字/新.txt", "added")
                             : file_entry("Halvory/Größe ελ 字/παλιό.txt", "dropped"));
    return entries;
  };
  serve_entries(named("v1\n"), "v1\n");
  ASSERT_EQ(run().exit_code, 0) << f.support_log();
  EXPECT_EQ(tree(f.package()), expected_tree());
  serve_entries(named("v2\n"), "v2\n");
  const test_support::SequenceResult updated = run();
  ASSERT_EQ(updated.exit_code, 0) << f.support_log();
  EXPECT_EQ(tree(f.package()), expected_tree());
  EXPECT_FALSE(fs::exists(f.package() / fs::u8path("Größe ελ 字/παλιό.txt")));
  const std::set<std::string> fetched = fetched_by_range();
  EXPECT_EQ(fetched.count("Halvory/données.txt"), 1u);
  EXPECT_EQ(fetched.count("Halvory/Größe ελ 字/新.txt"), 1u);
  EXPECT_EQ(fetched.count("Halvory/Ελληνικά/μεγάλο.bin"), 0u);
  EXPECT_NE(f.support_log().find("updated by range"), std::string::npos) << f.support_log();
}

// The room an update by range asks for: what the spans' entries unpack to
// and the largest span, which is all the volume takes at once. A byte less
// ends the run before any range is asked for, the package untouched; that
// much installs by range.
TEST_F(RangeUpdateSequenceTest, AnUpdateByRangeAsksForItsEntriesAndItsLargestSpan) {
  install_first_version();
  const launcher::PackageIndex v1 =
      launcher::parse_package_index(distribution_.files.at(launcher::kServerPackageIndex)).index;
  serve("v2\n");
  const launcher::PackageIndex v2 =
      launcher::parse_package_index(distribution_.files.at(launcher::kServerPackageIndex)).index;
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < v2.entries.size(); ++i) {
    const launcher::IndexEntry& line = v2.entries[i];
    const bool same = std::any_of(v1.entries.begin(), v1.entries.end(), [&line](const auto& old) {
      return old.name == line.name && old.hash == line.hash && old.mode == line.mode;
    });
    if (!same)
      changed.push_back(i);
  }
  const std::string zip = distribution_.files.at(launcher::kServerPackageArchive);
  const std::vector<launcher::ByteSpan> spans =
      launcher::plan_spans(v2, changed, zip.size(), launcher::kRangeJoinGapBytes);
  ASSERT_GT(spans.size(), 1u) << "the case needs more than one span";
  std::uint64_t needed = 0;
  std::uint64_t largest = 0;
  for (const launcher::ByteSpan& span : spans) {
    for (const std::size_t i : span.entries) needed += v2.entries[i].size;
    largest = std::max(largest, span.size());
  }
  needed += largest;

  const std::map<std::string, std::string> before = tree(f.package());
  std::uint64_t free = needed - 1;
  f.options().free_space = [&free](const fs::path&) { return free; };
  const test_support::SequenceResult short_of_room = run();
  EXPECT_EQ(short_of_room.exit_code, 1);
  EXPECT_EQ(short_of_room.alerts,
            std::vector<std::string>{test_support::disk_space_message(needed, free)});
  EXPECT_TRUE(archive_requests().empty());
  EXPECT_EQ(tree(f.package()), before);

  free = needed;
  const test_support::SequenceResult updated = run();
  ASSERT_EQ(updated.exit_code, 0) << (updated.alerts.empty() ? "" : updated.alerts.front());
  EXPECT_EQ(tree(f.package()), expected_tree());
  EXPECT_NE(f.support_log().find("updated by range"), std::string::npos) << f.support_log();
}

TEST_F(RangeUpdateSequenceTest, AFileChangedOnTheDiskIsFetchedAgain) {
  install_first_version();
  std::ofstream(f.package() / "data" / "large.bin", std::ios::binary) << "damaged by hand";
  serve("v2\n");
  ASSERT_EQ(run().exit_code, 0);
  EXPECT_EQ(tree(f.package()), expected_tree());
  EXPECT_NE(f.support_log().find("updated by range"), std::string::npos);
  bool asked_for_it = false;
  for (const RequestRecord& request : archive_requests())
    asked_for_it = asked_for_it || entries_within(request.range).count("Halvory/data/large.bin");
  EXPECT_TRUE(asked_for_it);
}

TEST_F(RangeUpdateSequenceTest, AnyAnswerThatIsNotTheRangeFallsBackToTheWholeArchive) {
  struct Case {
    const char* name;
    std::vector<Reply> next;  // the archive's next answers, in turn
  };
  std::vector<Case> cases;
  serve("v2\n");
  Reply no_ranges = archive_reply();
  no_ranges.ranges = false;
  Reply not_satisfiable{416, "", {{"Content-Range", "bytes */1"}}};
  Reply changed = archive_reply();
  changed.headers = {{"ETag", "\"another\""}};
  cases.push_back({"a server that ignores ranges", {no_ranges}});
  cases.push_back({"a 416", {not_satisfiable}});
  cases.push_back({"the file changed after the first range", {archive_reply(), changed}});
  // Error answers to a range, as proxies and firewalls give where plain GETs
  // pass: final ones at once, passing ones once their retries are used up.
  for (const int status : {403, 404, 501})
    cases.push_back({"an error answer to the range", {Reply{status, "refused", {}}}});
  cases.push_back({"a 503 that lasts",
                   std::vector<Reply>(launcher::kDownloadRetries + 1, Reply{503, "busy", {}})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(f.working());
    install_first_version();
    serve("v2\n");
    for (const Reply& reply : c.next) f.server().set_next(kPackagePath, reply);
    const test_support::SequenceResult updated = run();
    ASSERT_EQ(updated.exit_code, 0) << (updated.alerts.empty() ? "" : updated.alerts.front());
    EXPECT_EQ(tree(f.package()), expected_tree());
    EXPECT_EQ(archive_requests().back().range, "") << "the whole archive last";
    EXPECT_NE(f.support_log().find("rather than ranges"), std::string::npos);
    const test_support::SequenceResult next = run();
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_TRUE(archive_requests().empty()) << "the next run is up to date";
  }
}

// A range answered "503, wait a second" waits as a download does, says so
// in the window's caption, and then goes on by ranges.
TEST_F(RangeUpdateSequenceTest, ARangeAskedToWaitWaitsAsDownloadsDo) {
  install_first_version();
  serve("v2\n");
  f.server().set_next(kPackagePath, Reply{503, "busy", {{"Retry-After", "1"}}});
  const auto began = std::chrono::steady_clock::now();
  const test_support::SequenceResult updated = run();
  const auto took = std::chrono::steady_clock::now() - began;

  ASSERT_EQ(updated.exit_code, 0) << (updated.alerts.empty() ? "" : updated.alerts.front());
  EXPECT_EQ(tree(f.package()), expected_tree());
  EXPECT_GE(took, std::chrono::seconds(1));
  ASSERT_EQ(updated.retitles.size(), 2u);
  EXPECT_EQ(updated.retitles[0], test_support::retry_caption(test_support::kCaptionPackage, 1, 1,
                                                             launcher::kDownloadRetries));
  for (const RequestRecord& request : archive_requests())
    EXPECT_NE(request.range, "") << "only ranges were asked for";
}

TEST_F(RangeUpdateSequenceTest, OtherBytesInTheRangeAreRefusedAndNeverInstalled) {
  install_first_version();
  serve("v2\n");
  // The first range answered with bytes of the same length, none of them
  // the archive's.
  Reply forged = archive_reply();
  for (std::size_t i = 0; i < forged.body.size(); ++i)
    forged.body[i] = static_cast<char>(forged.body[i] ^ 0x5a);
  f.server().set_next(kPackagePath, forged);
  ASSERT_EQ(run().exit_code, 0);
  EXPECT_EQ(tree(f.package()), expected_tree());
  EXPECT_NE(f.support_log().find("rather than ranges"), std::string::npos);
}

TEST_F(RangeUpdateSequenceTest, AnInstallationCutShortIsRepairedWithOnlyWhatIsMissing) {
  install_first_version();
  serve("v2\n");
  ASSERT_EQ(run().exit_code, 0);
  // What a run killed among its moves leaves: some files of the old version,
  // no version file, and the staging folder.
  std::ofstream(f.package() / "data" / "first.txt", std::ios::binary) << "first";
  fs::remove(f.package() / "Version.txt");
  fs::create_directory(f.working() / "Staging");
  ASSERT_EQ(run().exit_code, 0);
  EXPECT_EQ(tree(f.package()), expected_tree());
  std::set<std::string> fetched;
  for (const RequestRecord& request : archive_requests()) {
    const std::set<std::string> within = entries_within(request.range);
    fetched.insert(within.begin(), within.end());
  }
  EXPECT_EQ(fetched.count("Halvory/Version.txt"), 1u);
  EXPECT_EQ(fetched.count("Halvory/data/first.txt"), 1u);
  for (const char* whole : {"Halvory/data/large.bin", "Halvory/data/second.bin",
                            "Halvory/data/same.bin", "Halvory/data/added.txt"})
    EXPECT_EQ(fetched.count(whole), 0u) << whole;
}

TEST_F(RangeUpdateSequenceTest, AFileEditedToTheSameSizeAndTimeIsFetchedAgain) {
  install_first_version();
  // Other bytes of the same size, the modification time put back: only the
  // change time tells, which no program can set back.
  test_support::rewrite_keeping_mtime(f.package() / "data" / "large.bin",
                                      test_support::incompressible_bytes(200 * 1024, 11));
  serve("v2\n");
  ASSERT_EQ(run().exit_code, 0);
  EXPECT_EQ(tree(f.package()), expected_tree());
  const std::set<std::string> fetched = fetched_by_range();
  EXPECT_EQ(fetched.count("Halvory/data/large.bin"), 1u);
  EXPECT_EQ(fetched.count("Halvory/data/same.bin"), 0u);
  EXPECT_NE(f.support_log().find("updated by range"), std::string::npos);

  // The record then covers every file of the new version but its version
  // file, each as it is now.
  const test_support::CurrentFolderGuard in(f.working());
  const std::optional<launcher::InstalledRecord> record = launcher::read_installed_record();
  ASSERT_TRUE(record);
  std::set<std::string> recorded;
  for (const launcher::RecordedFile& file : record->files()) {
    recorded.insert(file.name);
    EXPECT_EQ(platform::file_stamp(file.name), file.stamp) << file.name;
  }
  std::set<std::string> files;
  for (const ZipEntry& entry : entries_) {
    if (entry.kind == ZipEntry::Kind::kFile && entry.path != "Halvory/Version.txt")
      files.insert(entry.path);
  }
  EXPECT_EQ(recorded, files);
}

TEST_F(RangeUpdateSequenceTest, ADroppedFileTheClientChangedStaysAndTheSupportLogSaysSo) {
  install_first_version();
  test_support::rewrite_keeping_mtime(f.package() / "data" / "dropped.txt", "DROPPED");
  serve("v2\n");
  ASSERT_EQ(run().exit_code, 0);
  std::map<std::string, std::string> expected = expected_tree();
  expected["data/dropped.txt"] = "DROPPED";
  EXPECT_EQ(tree(f.package()), expected);
  EXPECT_NE(f.support_log().find("kept: \"Halvory/data/dropped.txt\" is no longer in the package"),
            std::string::npos)
      << f.support_log();
}

// A record forged to vouch for a dropped file the client changed: believed
// by an update, so the file goes (which shows the forgery takes); ignored by
// a forced run, which reads the file and keeps it.
TEST_F(RangeUpdateSequenceTest, AForcedRunReliesOnNoRecord) {
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "with -f" : "without -f");
    fs::remove_all(f.working());
    install_first_version();
    const fs::path dropped = f.package() / "data" / "dropped.txt";
    test_support::rewrite_keeping_mtime(dropped, "DROPPED");
    {
      const test_support::CurrentFolderGuard in(f.working());
      const std::optional<launcher::InstalledRecord> record = launcher::read_installed_record();
      ASSERT_TRUE(record);
      launcher::InstalledRecord forged;
      for (launcher::RecordedFile file : record->files()) {
        if (file.name == "Halvory/data/dropped.txt")
          file.stamp = platform::file_stamp(file.name).value();
        forged.add(std::move(file));
      }
      ASSERT_TRUE(launcher::write_installed_record(file_content(launcher::kInstalledIndex).value(),
                                                   forged));
    }
    serve("v2\n");
    ASSERT_EQ(run(forced ? std::vector<std::string>{"-f"} : std::vector<std::string>{}).exit_code,
              0);
    EXPECT_EQ(file_content(dropped), forced ? std::optional<std::string>("DROPPED") : std::nullopt);
    EXPECT_EQ(f.support_log().find("updated by range") != std::string::npos, !forced);
    EXPECT_EQ(f.support_log().find("kept: ") != std::string::npos, forced);
  }
}

}  // namespace
}  // namespace launcher_test

namespace launcher_test {
namespace {

std::set<std::string> files_in(const std::set<std::string>& names) {
  std::set<std::string> files;
  for (const std::string& name : names) {
    if (name.back() != '/')
      files.insert(name);
  }
  return files;
}

std::string first_alert(const test_support::SequenceResult& result) {
  return result.alerts.empty() ? "" : result.alerts.front();
}

// A participant one version behind: every changed entry comes by its patch,
// and of the archive only the version file is asked for.
TEST_F(RangeUpdateSequenceTest, APatchUpdateAsksOnlyForThePatchesAndTheVersionFile) {
  install_patch_version(2);
  serve_patched(3, {2, 1});
  const test_support::SequenceResult updated = run();
  ASSERT_EQ(updated.exit_code, 0) << first_alert(updated);
  EXPECT_EQ(tree(f.package()), expected_tree());
  EXPECT_EQ(files_in(fetched_by_range()), (std::set<std::string>{"Halvory/Version.txt"}));
  // The patch of the table (from the first version) lies between the two
  // and comes along.
  EXPECT_EQ(fetched_by_patch(),
            (std::set<std::string>{"Halvory/data/program.bin", "Halvory/data/table.bin",
                                   "Halvory/data/data.bin"}));
  std::size_t patch_requests = 0;
  for (const RequestRecord& request : f.server().request_log())
    patch_requests += request.path == kPatchesPath ? 1 : 0;
  EXPECT_EQ(patch_requests, 1u) << "neighbouring patches are asked for together";
  EXPECT_NE(f.support_log().find("2 entries by patch saving"), std::string::npos)
      << f.support_log();
  EXPECT_EQ(run().exit_code, 0);
  EXPECT_TRUE(archive_requests().empty()) << "the next run is up to date";
}

// Two versions behind: the patches from the older base where the tool
// wrote them (the data file changed too much for one), ranges elsewhere.
TEST_F(RangeUpdateSequenceTest, AParticipantTwoVersionsBehindGetsThePatchesOfItsBase) {
  install_patch_version(1);
  serve_patched(3, {2, 1});
  const test_support::SequenceResult updated = run();
  ASSERT_EQ(updated.exit_code, 0) << first_alert(updated);
  EXPECT_EQ(tree(f.package()), expected_tree());
  EXPECT_EQ(fetched_by_patch(),
            (std::set<std::string>{"Halvory/data/program.bin", "Halvory/data/table.bin"}));
  const std::set<std::string> by_range = fetched_by_range();
  EXPECT_EQ(by_range.count("Halvory/data/data.bin"), 1u);
  EXPECT_EQ(by_range.count("Halvory/data/program.bin"), 0u);
  EXPECT_EQ(by_range.count("Halvory/data/table.bin"), 0u);
}

// An installed file its participant changed is the base of no patch: its
// entry comes by its range, the others by their patches.
TEST_F(RangeUpdateSequenceTest, AnEditedFileHasNoPatchBaseAndComesByItsRange) {
  install_patch_version(2);
  {
    std::fstream data(f.package() / "data" / "data.bin",
                      std::ios::in | std::ios::out | std::ios::binary);
    data.seekp(5000);
    data << "edited by hand";
    ASSERT_TRUE(data.good());
  }
  serve_patched(3, {2, 1});
  const test_support::SequenceResult updated = run();
  ASSERT_EQ(updated.exit_code, 0) << first_alert(updated);
  EXPECT_EQ(tree(f.package()), expected_tree());
  EXPECT_EQ(fetched_by_range().count("Halvory/data/data.bin"), 1u);
  EXPECT_EQ(fetched_by_range().count("Halvory/data/program.bin"), 0u);
  EXPECT_NE(f.support_log().find("1 entries by patch saving"), std::string::npos)
      << f.support_log();
}

// A patch altered on the server (the same length, still a frame that
// decodes) gives another file: refused by its hash, and the entry's range
// installs instead.
TEST_F(RangeUpdateSequenceTest, AnAlteredPatchIsRefusedAndTheEntryComesByItsRange) {
  install_patch_version(2);
  serve_patched(3, {2, 1});
  const std::string patches = distribution_.files.at(launcher::kServerPackagePatches);
  // The new bytes are not in the base, so the frame carries them as they
  // are: one of them altered still decodes, to another file.
  std::string altered = patches;
  const std::size_t carried = altered.find(kThirdProgramBytes.substr(100, 32));
  ASSERT_NE(carried, std::string::npos);
  altered[carried] = static_cast<char>(altered[carried] ^ 0x01);
  distribution_.files[launcher::kServerPackagePatches] = altered;
  distribution_.listed[launcher::kServerPackagePatches] = patches;
  distribution_.serve(f.server(), key_);
  f.server().set(kPackagePath, archive_reply());
  f.server().set(kPatchesPath, patches_reply());
  const test_support::SequenceResult updated = run();
  ASSERT_EQ(updated.exit_code, 0) << first_alert(updated);
  EXPECT_EQ(tree(f.package()), expected_tree());
  EXPECT_NE(f.support_log().find("does not give the file the index lists"), std::string::npos)
      << f.support_log();
  EXPECT_EQ(fetched_by_range().count("Halvory/data/program.bin"), 1u) << f.support_log();
  EXPECT_NE(f.support_log().find("1 entries by patch saving"), std::string::npos);
}

// Published without earlier versions, a package has no patch file and
// updates by range as it always did.
TEST_F(RangeUpdateSequenceTest, APackageWithoutPatchesUpdatesByRange) {
  install_patch_version(1);
  serve_patched(2, {});
  ASSERT_EQ(distribution_.files.count(launcher::kServerPackagePatches), 0u);
  const test_support::SequenceResult updated = run();
  ASSERT_EQ(updated.exit_code, 0) << first_alert(updated);
  EXPECT_EQ(tree(f.package()), expected_tree());
  for (const RequestRecord& request : f.server().request_log())
    EXPECT_NE(request.path, kPatchesPath);
  const std::set<std::string> by_range = fetched_by_range();
  for (const char* changed :
       {"Halvory/data/program.bin", "Halvory/data/table.bin", "Halvory/data/data.bin"})
    EXPECT_EQ(by_range.count(changed), 1u) << changed;
  EXPECT_NE(f.support_log().find("0 entries by patch saving 0 bytes"), std::string::npos)
      << f.support_log();
}

}  // namespace
}  // namespace launcher_test
