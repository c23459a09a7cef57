// Files held open and staging folders that cannot be removed, made real on
// Linux: a file bind-mounted onto itself (in a mount namespace of the test's
// own) refuses to be renamed over with EBUSY, as Windows refuses a file that
// a running client or a virus scanner holds open; a file with the immutable
// attribute cannot be deleted, not even by root, so the staging folder that
// holds it cannot be removed. An installation stopped by a file held open
// keeps its verified archive, says so in the support log and in its message,
// and the next run installs that archive without downloading it; a staging
// folder that cannot be removed never blocks the next installation and goes
// at a later start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "current_folder_guard.h"
#include "expected_texts.h"
#include "file_content.h"
#include "launcher_fixture.h"
#include "package_index_file.h"
#include "package_install.h"
#include "sequence_run.h"
#include "test_data.h"
#include "zip_maker.h"

namespace fault_test {
namespace {

namespace fs = std::filesystem;
using launcher_test::Archive;
using launcher_test::LauncherFixture;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::Reply;
using test_support::run_sequence;
using test_support::zip_bytes;
using test_support::ZipEntry;
using End = launcher::InstallResult::End;

// Why this process cannot hold files (empty: it can). Asked once, before any
// thread starts: a mount namespace of its own keeps the mounts away from the
// rest of the machine and takes them with it when the process ends.
std::string mounts_refused() {
  static const std::string refused = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0)
      return std::string("no mount namespace of its own: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("mounts not private: ") + std::strerror(errno);
    return {};
  }();
  return refused;
}

// Holds the file at `path` as a program holding it open would: nothing can
// be renamed over it or move it, until release().
class HeldFile {
 public:
  explicit HeldFile(fs::path path) : path_(std::move(path)) {
    held_ = mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    EXPECT_TRUE(held_) << path_ << ": " << std::strerror(errno);
  }
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  void release() {
    if (held_) {
      EXPECT_EQ(umount2(path_.c_str(), 0), 0) << path_ << ": " << std::strerror(errno);
    }
    held_ = false;
  }

 private:
  fs::path path_;
  bool held_ = false;
};

// A file that cannot be deleted while this lives (the immutable attribute).
// It holds the file open, so it lets go of it wherever it was moved.
class UndeletableFile {
 public:
  explicit UndeletableFile(const fs::path& path)
      : descriptor_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    set = descriptor_ >= 0 && change(true);
  }
  ~UndeletableFile() {
    if (set)
      change(false);
    if (descriptor_ >= 0)
      close(descriptor_);
  }
  UndeletableFile(const UndeletableFile&) = delete;
  UndeletableFile& operator=(const UndeletableFile&) = delete;

  bool set = false;

 private:
  bool change(bool on) {
    int flags = 0;
    if (ioctl(descriptor_, FS_IOC_GETFLAGS, &flags) != 0)
      return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ioctl(descriptor_, FS_IOC_SETFLAGS, &flags) == 0;
  }

  int descriptor_;
};

// The working folder's staging folders set aside.
std::vector<std::string> discarded(const fs::path& working) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(working)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Staging-discarded-", 0) == 0)
      names.push_back(name);
  }
  return names;
}

// --- the installation alone, against real archives ---------------------------

std::vector<ZipEntry> package(const std::string& version, const std::string& data) {
  return {folder_entry("Halvory/"),
          file_entry("Halvory/Version.txt", version),
          file_entry("Halvory/brindelclient.exe", "client " + data, 0755),
          folder_entry("Halvory/data/"),
          file_entry("Halvory/data/first.txt", "first " + data),
          file_entry("Halvory/data/last.txt", "last " + data)};
}

class HeldInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mounts_refused(); }
  void SetUp() override {
    if (!mounts_refused().empty())
      GTEST_SKIP() << mounts_refused();
    fs::create_directory(working_);
    ASSERT_TRUE(install(package("v1\n", "one")));
  }

  launcher::InstallResult install(const std::vector<ZipEntry>& entries) {
    test_support::write_zip(zip_, entries);
    const launcher::PackageIndex index = test_support::package_index_of(zip_);
    test_support::CurrentFolderGuard in(working_);
    return launcher::install_package(zip_.string().c_str(), index);
  }

  test_support::TempDir root_;
  fs::path working_ = root_.path() / "working";
  fs::path zip_ = root_.path() / "archive.zip";
};

struct HeldCase {
  const char* name;
  const char* held;  // relative to the working folder
  // The update: what differs from package("v2\n", "two").
  std::vector<ZipEntry> (*update)();
};

const HeldCase kHeldCases[] = {
    {"a_file_the_update_replaces", "Halvory/data/first.txt", [] { return package("v2\n", "two"); }},
    // Moved aside before the moves, as it becomes a folder.
    {"a_file_the_update_makes_a_folder", "Halvory/data/last.txt",
     [] {
       std::vector<ZipEntry> v2 = package("v2\n", "two");
       v2.back() = folder_entry("Halvory/data/last.txt/");
       v2.push_back(file_entry("Halvory/data/last.txt/inside.txt", "inside"));
       return v2;
     }},
};

TEST_F(HeldInstallTest, StopsAtTheFileHeldOpenAndNamesItThenInstallsOnceItIsFree) {
  for (const HeldCase& c : kHeldCases) {
    SCOPED_TRACE(c.name);
    const std::string before = file_content(working_ / c.held).value_or("");
    HeldFile held(working_ / c.held);
    const launcher::InstallResult stopped = install(c.update());
    EXPECT_EQ(stopped.end, End::kInUse) << stopped.detail;
    EXPECT_EQ(stopped.detail, c.held);
    EXPECT_EQ(file_content(working_ / c.held), before);
    EXPECT_FALSE(fs::exists(working_ / "Staging"));
    EXPECT_EQ(discarded(working_), std::vector<std::string>{});

    held.release();
    ASSERT_TRUE(install(c.update()));
    EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), "v2\n");
    EXPECT_EQ(file_content(working_ / "Halvory/data/first.txt"), "first two");
    ASSERT_TRUE(install(package("v1\n", "one")));  // back for the next case
  }
}

// A staging folder that an earlier run could not remove, with a file in it
// that cannot be deleted: the installation sets it aside and is not blocked.
TEST(DiscardedStagingTest, AnUndeletableStagingIsSetAsideUnderAFreeName) {
  const test_support::TempDir root;
  const fs::path working = root.path() / "working";
  const fs::path zip = root.path() / "archive.zip";
  fs::create_directories(working / "Staging/Halvory/data");
  std::ofstream(working / "Staging/Halvory/data/first.txt") << "staged long ago";
  std::ofstream(working / "Staging/removable.txt") << "goes";
  const UndeletableFile stuck(working / "Staging/Halvory/data/first.txt");
  if (!stuck.set)
    GTEST_SKIP() << "the file system or the container refuses the immutable attribute";
  test_support::write_zip(zip, package("v1\n", "one"));
  const test_support::CurrentFolderGuard in(working);

  ASSERT_TRUE(launcher::install_package(zip.string().c_str(), test_support::package_index_of(zip)));
  EXPECT_EQ(file_content("Halvory/data/first.txt"), "first one");
  EXPECT_FALSE(fs::exists("Staging"));
  ASSERT_EQ(discarded(working), std::vector<std::string>{"Staging-discarded-1"});
  EXPECT_EQ(file_content("Staging-discarded-1/Halvory/data/first.txt"), "staged long ago");
  EXPECT_FALSE(fs::exists("Staging-discarded-1/removable.txt"));

  // While it still cannot be removed, a start leaves it and a second one
  // takes the next name.
  fs::create_directories("Staging/Halvory");
  std::ofstream("Staging/Halvory/held.txt") << "held";
  const UndeletableFile second("Staging/Halvory/held.txt");
  ASSERT_TRUE(second.set);
  EXPECT_TRUE(launcher::clear_interrupted_installation());
  EXPECT_FALSE(fs::exists("Staging"));
  EXPECT_EQ(discarded(working).size(), 2u);
  EXPECT_EQ(file_content("Staging-discarded-2/Halvory/held.txt"), "held");
}

// --- whole runs of the launcher against a real HTTP server --------------------

class HeldRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mounts_refused(); }
  void SetUp() override {
    if (!mounts_refused().empty())
      GTEST_SKIP() << mounts_refused();
    f.server().set(kLauncherVersionPath, reply("3\n"));
    f.serve_archive(launcher_test::kSharewarePath, Archive::kGood, f.shareware_zip());
    f.server().set(kPackageVersionPath, reply("v1\n"));
    f.serve_package("v1\n", Archive::kGood);
    ASSERT_EQ(run().exit_code, 0) << log();
  }
  static Reply reply(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
  }
  test_support::SequenceResult run() {
    return run_sequence({f.start(), f.server().base_url(), f.options()});
  }
  std::string log() const { return file_content(f.working() / "brindellauncher.log").value_or(""); }
  int package_requests() {
    const std::vector<std::string> requests = f.server().requests();
    return static_cast<int>(std::count(requests.begin(), requests.end(), kPackagePath));
  }

  static constexpr const char* kLauncherVersionPath = launcher_test::kLauncherVersionPath;
  static constexpr const char* kPackageVersionPath = launcher_test::kPackageVersionPath;
  static constexpr const char* kPackagePath = launcher_test::kPackagePath;

  LauncherFixture f;
};

// The client still running holds its program open while the update would
// replace it.
TEST_F(HeldRunTest, AClientStillRunningKeepsTheArchiveForTheNextRun) {
  const std::string v2 = f.package_zip("v2\n", Archive::kGood);
  f.server().set(kPackageVersionPath, reply("v2\n"));
  f.serve_package("v2\n", Archive::kGood);
  HeldFile client(f.package() / "brindelclient.exe");
  fs::remove(f.record());

  const test_support::SequenceResult stopped = run();
  EXPECT_EQ(stopped.exit_code, 1);
  EXPECT_EQ(stopped.alerts, std::vector<std::string>{test_support::kMessageFilesInUse});
  EXPECT_NE(log().find("not installed: \"Halvory/brindelclient.exe\" is held open by another "
                       "program"),
            std::string::npos)
      << log();
  EXPECT_TRUE(file_content(f.working() / "Halvory-Win32.zip") == v2) << "the archive was not kept";
  EXPECT_FALSE(fs::exists(f.record())) << "the client was started on a half-updated package";

  client.release();
  f.server().clear_requests();
  ASSERT_EQ(run().exit_code, 0) << log();
  EXPECT_EQ(package_requests(), 0) << "the kept archive was downloaded again";
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
  EXPECT_FALSE(fs::exists(f.working() / "Staging"));
}

// An earlier run left a staging folder it could not remove: this run sets it
// aside and installs, and a later one removes it once it can.
TEST_F(HeldRunTest, AStagingLeftThatCannotBeRemovedNeverBlocksTheUpdate) {
  fs::create_directories(f.working() / "Staging/Halvory");
  std::ofstream(f.working() / "Staging/Halvory/brindelclient.exe") << "half staged";
  std::optional<UndeletableFile> stuck(std::in_place,
                                       f.working() / "Staging/Halvory/brindelclient.exe");
  if (!stuck->set)
    GTEST_SKIP() << "the file system or the container refuses the immutable attribute";
  f.server().set(kPackageVersionPath, reply("v2\n"));
  f.serve_package("v2\n", Archive::kGood);

  ASSERT_EQ(run().exit_code, 0) << log();
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
  EXPECT_EQ(discarded(f.working()), std::vector<std::string>{"Staging-discarded-1"});

  stuck.reset();
  ASSERT_EQ(run().exit_code, 0) << log();
  EXPECT_EQ(discarded(f.working()), std::vector<std::string>{});
}

}  // namespace
}  // namespace fault_test
