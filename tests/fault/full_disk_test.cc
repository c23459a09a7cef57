// The working folder on a small tmpfs that an update does not fit on: the run
// ends with a message and exit code 1, the earlier installation still starts
// its client, and once space is freed the next run completes. The launcher
// sees the shortage before it writes; where its free-space query is made to
// see plenty, the full disk itself stops the write, and that too fails
// cleanly: the installed package stays byte for byte as it was. The tmpfs is
// mounted in a mount namespace of this test process's own, so it vanishes
// with the process whatever happens; where that is not allowed (not root, or
// a container without the capability) the test is skipped.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "file_content.h"
#include "folder_tree.h"
#include "launcher_fixture.h"
#include "package_index_file.h"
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
using test_support::HttpTestServer;
using test_support::Reply;
using test_support::SpawnOptions;
using test_support::Subprocess;
using test_support::ZipEntry;

constexpr const char* kDiskSize = "size=12m";
constexpr std::uintmax_t kLeftFree = 1u << 20;
constexpr std::size_t kTooLarge = 3u << 20;
constexpr std::size_t kHalfTheRoom = 600u << 10;
constexpr std::size_t kTrickle = 2u << 20;  // bytes per second
constexpr std::size_t kReplacedSize = 256u << 10;

// What of the new package does not fit.
enum class Overflow {
  kArchive,   // the package archive itself
  kUnpacked,  // a file unpacked from a small archive, while the earlier
              // package still holds a larger file that it would replace
  kTogether,  // the archive fits, and so does what it unpacks to, but not
              // both: unpacking while it downloads must not take the
              // download's room
};

struct DiskCase {
  const char* name;
  Overflow overflow;
  bool sees_free_space;  // false: the launcher is told of plenty of space
  const char* message;   // null: the free-space message
};

std::string case_name(const ::testing::TestParamInfo<DiskCase>& info) {
  return info.param.name;
}

std::string noise(std::size_t size) {
  return test_support::incompressible_bytes(size, 7);
}

// Leaves the test's own mount namespace holding a tmpfs at `folder`;
// unmounts it before the folder's owner removes the folder.
class SmallDisk {
 public:
  static std::string enter_own_namespace() {
    if (unshare(CLONE_NEWNS) != 0)
      return std::string("cannot make a mount namespace: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("cannot make mounts private: ") + std::strerror(errno);
    return "";
  }
  explicit SmallDisk(const fs::path& folder) : folder_(folder) {
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, kDiskSize) == 0;
  }
  ~SmallDisk() {
    if (mounted_)
      umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  std::uintmax_t free_bytes() const { return fs::space(folder_).available; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

Reply good(std::string body) {
  Reply r;
  r.body = std::move(body);
  return r;
}

std::uintmax_t unpacked_bytes(const std::vector<ZipEntry>& entries) {
  std::uintmax_t total = 0;
  for (const ZipEntry& entry : entries) total += entry.data.size();
  return total;
}

class FullDiskTest : public ::testing::TestWithParam<DiskCase> {
 protected:
  // `bytes_per_second`: the package trickles, so that what unpacks while it
  // arrives keeps pace with it.
  std::unique_ptr<HttpTestServer> serve(const std::string& version,
                                        const std::vector<ZipEntry>& package,
                                        std::size_t bytes_per_second = 0) {
    auto server = std::make_unique<HttpTestServer>();
    server->set(launcher_test::kLauncherVersionPath, good("3\n"));
    server->set(launcher_test::kPackageVersionPath, good(version));
    Reply archive = good(test_support::zip_bytes(package));
    archive.bytes_per_second = bytes_per_second;
    server->set(launcher_test::kPackagePath, archive);
    if (test_support::serves_index_to_keyless())
      server->set(launcher_test::kIndexPath, good(test_support::package_index_text(archive.body)));
    server->set(launcher_test::kSharewarePath, good(LauncherFixture::shareware_zip()));
    return server;
  }

  static std::vector<ZipEntry> earlier_package(const LauncherFixture& f) {
    std::vector<ZipEntry> entries = f.package_entries("v1\n", Archive::kGood);
    entries.push_back(file_entry("Halvory/replaced.bin", noise(kReplacedSize)));
    return entries;
  }

  // The v2 package, with the part that does not fit.
  static std::vector<ZipEntry> too_large_package(const LauncherFixture& f, Overflow overflow) {
    std::vector<ZipEntry> entries = f.package_entries("v2\n", Archive::kGood);
    if (overflow == Overflow::kArchive) {
      entries.push_back(file_entry("Halvory/noise.bin", noise(kTooLarge)));
    } else if (overflow == Overflow::kTogether) {
      entries.push_back(file_entry("Halvory/noise.bin", noise(kHalfTheRoom)));
    } else {
      // A repeated letter packs small and, unlike zeros, cannot be stored as
      // a hole that takes no space.
      entries.push_back(file_entry("Halvory/large.bin", std::string(kTooLarge, 'x')));
    }
    entries.push_back(file_entry("Halvory/replaced.bin", "small now"));
    return entries;
  }

  void expect_client_starts(const LauncherFixture& f) {
    fs::remove(f.record());
    const std::string program = (f.package() / "brindelclient.exe").string();
    Subprocess client({program}, SpawnOptions().in(f.package()));
    EXPECT_EQ(client.wait(std::chrono::seconds(30)), exited(0))
        << "the installed client did not run";
    EXPECT_EQ(file_content(f.record()),
              "cwd=" + f.package().string() + "\nargc=1\nargv[0]=" + program + "\n");
  }
};

TEST_P(FullDiskTest, FailsCleanlyAndTheNextRunCompletesOnceSpaceIsFree) {
  const DiskCase& c = GetParam();
  // Before any thread exists: a process with threads cannot get a namespace.
  const std::string refused = SmallDisk::enter_own_namespace();
  if (!refused.empty())
    GTEST_SKIP() << "the full-disk case needs to mount a tmpfs (root): " << refused;
  std::optional<LauncherFixture> fixture(std::in_place);
  LauncherFixture& f = *fixture;
  SmallDisk disk(f.start());
  if (!disk.mounted())
    GTEST_SKIP() << "the full-disk case needs to mount a tmpfs (root): " << std::strerror(errno);

  {
    auto v1 = serve("v1\n", earlier_package(f));
    const SequenceResult first = run_sequence({f.start(), v1->base_url(), f.options()});
    ASSERT_EQ(first.exit_code, 0);
    ASSERT_EQ(file_content(f.package() / "Version.txt"), "v1\n");
  }
  const fs::path filler = f.start() / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(64 * 1024, 'f');
    while (disk.free_bytes() > kLeftFree + block.size()) out.write(block.data(), block.size());
    ASSERT_TRUE(out.flush()) << "could not fill the disk";
  }
  const FolderTree before = snapshot(f.working());
  const FolderTree package_before = snapshot(f.package());

  const std::vector<ZipEntry> v2_package = too_large_package(f, c.overflow);
  auto v2 = serve("v2\n", v2_package, c.overflow == Overflow::kTogether ? kTrickle : 0);
  launcher::RunOptions full_disk_options = f.options();
  if (!c.sees_free_space)
    full_disk_options.free_space = [](const fs::path&) { return std::uint64_t{1} << 40; };
  const std::uintmax_t needed = c.overflow == Overflow::kArchive
                                    ? test_support::zip_bytes(v2_package).size()
                                    : unpacked_bytes(v2_package);
  const SequenceResult full = run_sequence({f.start(), v2->base_url(), full_disk_options});
  // What was free when the space was checked: a downloaded archive is kept.
  const std::string message =
      c.message ? c.message : test_support::disk_space_message(needed, disk.free_bytes());
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.alerts, std::vector<std::string>{message});
  EXPECT_NE(file_content(f.package() / "Version.txt"), "v2\n")
      << "the installed version file claims a package that is not all there";
  const FolderTree after = snapshot(f.working());
  // Everything is unpacked beside the package before any of it moves in.
  for (const std::string& change : changed_paths(package_before, snapshot(f.package())))
    ADD_FAILURE() << "in the installed package " << change;
  expect_client_starts(f);

  fs::remove(filler);
  fs::remove(f.record());
  const SequenceResult freed = run_sequence({f.start(), v2->base_url(), f.options()});
  EXPECT_EQ(freed.exit_code, 0);
  EXPECT_TRUE(freed.alerts.empty()) << freed.alerts.front();
  EXPECT_EQ(file_content(f.record()), f.expected_record());
  for (const ZipEntry& entry : v2_package) {
    if (entry.kind == ZipEntry::Kind::kFile) {
      EXPECT_TRUE(file_content(f.working() / entry.path) == entry.data) << entry.path;
    }
  }
  for (const std::string& wrong : wrong_paths(before, after, snapshot(f.working())))
    ADD_FAILURE() << "after the run on the full disk " << wrong;
}

INSTANTIATE_TEST_SUITE_P(
    Updates, FullDiskTest,
    ::testing::Values(DiskCase{"ArchiveLargerThanFreeSpace", Overflow::kArchive, true, nullptr},
                      DiskCase{"UnpackedLargerThanFreeSpace", Overflow::kUnpacked, true, nullptr},
                      DiskCase{"ArchiveAndUnpackedLargerThanFreeSpace", Overflow::kTogether, true,
                               nullptr},
                      DiskCase{"ArchiveFillsTheDiskUnforeseen", Overflow::kArchive, false,
                               test_support::kMessageNoPackage},
                      DiskCase{"UnpackedFileFillsTheDiskUnforeseen", Overflow::kUnpacked, false,
                               test_support::kMessageNoExtract}),
    case_name);

}  // namespace
}  // namespace fault_test
