// An update killed at every single point of its installation: install_probe
// installs the downloaded v2 archive over an installed v1 with the recorder
// (flush_record.cc) loaded, which kills it right after its N-th flush,
// rename, mkdir or remove, for every N. A kill before the first move leaves
// v1 exactly as it was; whatever the kill left, the next run of the sequence
// ends with the complete v2 and its client started, finishing from the
// archive it finds instead of downloading the package again.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "current_folder_guard.h"
#include "exit_status.h"
#include "file_content.h"
#include "file_hash.h"
#include "folder_tree.h"
#include "installed_record.h"
#include "launcher_fixture.h"
#include "package_index_file.h"
#include "platform/file_stamp.h"
#include "sequence_run.h"
#include "subprocess.h"
#include "test_data.h"

namespace fault_test {
namespace {

using test_support::run_sequence;
using test_support::SequenceResult;
using test_support::StepHook;

namespace fs = std::filesystem;
using launcher_test::Archive;
using launcher_test::LauncherFixture;
using test_support::exited;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::killed_by;
using test_support::lines_of;
using test_support::Reply;
using test_support::SpawnOptions;
using test_support::Subprocess;
using test_support::ZipEntry;

constexpr int kDataFiles = 12;
constexpr auto kRunLimit = std::chrono::seconds(60);

std::string data_path(int i) {
  return "Halvory/data/" + std::to_string(i) + ".txt";
}

Reply good(std::string body) {
  Reply r;
  r.body = std::move(body);
  return r;
}

class InterruptedInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.install_package("v1\n", true);
    fs::create_directories(f.package() / "data");
    for (int i = 0; i < kDataFiles; ++i)
      std::ofstream(f.working() / data_path(i)) << "v1 data " << i;
    v1_ = snapshot(f.package());

    v2_ = f.package_entries("v2\n", Archive::kGood);
    v2_.push_back(folder_entry("Halvory/data/"));
    for (int i = 0; i < kDataFiles; ++i)
      v2_.push_back(file_entry(data_path(i), "v2 data " + std::to_string(i)));
    v2_.push_back(file_entry("Halvory/maps/new.map", "a folder new in v2"));
    const std::string zip = test_support::zip_bytes(v2_);
    // As a run that was killed left it: the archive downloaded whole.
    std::ofstream(f.working() / "Halvory-Win32.zip", std::ios::binary) << zip;
    fs::copy(f.working(), earlier_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    f.server().set(launcher_test::kLauncherVersionPath, good("3\n"));
    f.server().set(launcher_test::kPackageVersionPath, good("v2\n"));
    f.server().set(launcher_test::kPackagePath, good(zip));
    f.serve_index(zip);
    std::ofstream(index_, std::ios::binary) << test_support::package_index_text(zip);
  }

  void reset() {
    fs::remove_all(f.working());
    fs::copy(earlier_, f.working(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  // The probe, killed after its `kill_after`-th noted call (0: never).
  test_support::ExitStatus install(long kill_after) {
    fs::remove(record_);
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string index = test_support::serves_index_to_keyless() ? index_.string() : "-";
    Subprocess probe({INSTALL_PROBE_PATH, "Halvory-Win32.zip", index},
                     SpawnOptions()
                         .in(f.working())
                         .with({std::string("LD_PRELOAD=") + FLUSH_RECORD_PATH,
                                "FLUSH_RECORD=" + record_.string(),
                                "FLUSH_RECORD_KILL_AFTER=" + std::to_string(kill_after),
                                // The recorder comes before the sanitizer's run-time library.
                                std::string("ASAN_OPTIONS=") + (given != nullptr ? given : "") +
                                    ":verify_asan_link_order=0"}));
    return probe.wait(kRunLimit);
  }

  // Whatever record of the installed files a kill left, every file whose
  // stamp still matches its line holds the bytes that line names: no record
  // of an earlier moment vouches for what a later one wrote. Gives how many
  // files it vouches for.
  std::size_t expect_record_vouches_only_for_what_is_there() {
    const test_support::CurrentFolderGuard in(f.working());
    const std::optional<launcher::InstalledRecord> record = launcher::read_installed_record();
    std::size_t vouched = 0;
    for (const launcher::RecordedFile& file :
         record ? record->files() : std::vector<launcher::RecordedFile>{}) {
      if (platform::file_stamp(file.name) != file.stamp)
        continue;
      ++vouched;
      const std::optional<launcher::FileDigest> digest = launcher::hash_file(file.name);
      EXPECT_TRUE(digest && digest->hash == file.hash) << "the record vouches for " << file.name;
    }
    return vouched;
  }

  void expect_v2_finished_without_download() {
    f.server().clear_requests();
    fs::remove(f.record());
    const SequenceResult next = run_sequence({f.start(), f.server().base_url(), f.options()});
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.alerts, std::vector<std::string>{});
    const std::vector<std::string> requests = f.server().requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), launcher_test::kPackagePath), 0)
        << "the package was downloaded again";
    EXPECT_EQ(file_content(f.record()), f.expected_record());
    for (const ZipEntry& entry : v2_) {
      if (entry.kind == ZipEntry::Kind::kFile) {
        EXPECT_TRUE(file_content(f.working() / entry.path) == entry.data) << entry.path;
      }
    }
    EXPECT_EQ(file_content(f.package() / "id1" / "pak0.pak"), "installed game data");
    EXPECT_FALSE(fs::exists(f.working() / "Staging"));
    EXPECT_FALSE(fs::exists(f.package() / "Version.txt.part"));
  }

  LauncherFixture f;
  fs::path earlier_ = f.root() / "earlier";
  fs::path record_ = f.root() / "record.txt";
  fs::path index_ = f.root() / "index.txt";
  FolderTree v1_;
  std::vector<ZipEntry> v2_;
};

TEST_F(InterruptedInstallTest, KilledAtAnyPointIsFinishedWithoutASecondDownload) {
  ASSERT_EQ(install(0), exited(0));
  const std::vector<std::string> calls = lines_of(file_content(record_).value_or(""));
  // The package starts to change when its version file goes, just before
  // the first move.
  const auto first_change = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.rfind("rename\t", 0) == 0 ||
           (call.rfind("remove\t", 0) == 0 && fs::path(call).filename() == "Version.txt");
  });
  ASSERT_NE(first_change, calls.end()) << "the recorder saw no move";
  // Kills after calls 1 ... changes_begin - 1 land before anything changed.
  const long changes_begin = static_cast<long>(first_change - calls.begin()) + 1;
  std::printf("%zu calls, the package changes from call %ld on\n", calls.size(), changes_begin);

  for (long kill_after = 1; kill_after < static_cast<long>(calls.size()); ++kill_after) {
    SCOPED_TRACE("killed after call " + std::to_string(kill_after) + ": " +
                 calls[static_cast<std::size_t>(kill_after - 1)]);
    reset();
    ASSERT_EQ(install(kill_after), killed_by(SIGKILL));
    if (kill_after < changes_begin) {
      for (const std::string& change : changed_paths(v1_, snapshot(f.package())))
        ADD_FAILURE() << "before the moves: " << change;
    }
    expect_record_vouches_only_for_what_is_there();
    expect_v2_finished_without_download();
    // The repair's record covers the whole of v2 but its version file; a
    // package that no index describes has no record at all.
    const std::size_t v2_files =
        static_cast<std::size_t>(std::count_if(v2_.begin(), v2_.end(), [](const ZipEntry& e) {
          return e.kind == ZipEntry::Kind::kFile && e.path != "Halvory/Version.txt";
        }));
    EXPECT_EQ(expect_record_vouches_only_for_what_is_there(),
              test_support::serves_index_to_keyless() ? v2_files : 0u);
    if (HasFailure())
      break;
  }
}

}  // namespace
}  // namespace fault_test
