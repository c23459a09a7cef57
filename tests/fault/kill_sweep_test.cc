// The built program killed with SIGKILL at many points of a first run and of
// an update run: spread by time over a measured run against a trickling
// server (so each download lasts long enough to be hit), and at the moments
// when the filesystem shows each download, the package's staging and its
// moves into place, the shareware unpacking and the game data copy under
// way. After every kill a normal run must end with exit code 0, the complete
// newest installation and the client started, and nothing outside the
// working folder may have changed.
//
// Every run shows the busy indicator, so these need an X display; the
// question of a first run is answered on the display. Update runs never ask.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "box_answerer.h"
#include "file_content.h"
#include "folder_tree.h"
#include "launcher_fixture.h"
#include "package_index_file.h"
#include "subprocess.h"

namespace fault_test {
namespace {

namespace fs = std::filesystem;
using launcher_test::Archive;
using launcher_test::LauncherFixture;
using test_support::BackgroundBoxAnswerer;
using test_support::exited;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::killed_by;
using test_support::Reply;
using test_support::SpawnOptions;
using test_support::Subprocess;
using test_support::ZipEntry;

constexpr int kTimedKills = 18;
constexpr int kDataFiles = 1000;
constexpr std::size_t kPakBytes = 24u << 20;
constexpr int kRetries = 3;
// How long each trickled download lasts.
constexpr std::size_t kDownloadMs = 400;
constexpr auto kRunLimit = std::chrono::seconds(90);

std::string data_path(int i) {
  return "Halvory/data/" + std::to_string(100000 + i) + ".txt";
}

std::string game_data() {
  std::string block;
  for (int i = 0; i < 4096; ++i) block += static_cast<char>('A' + (i * 7 + i / 26) % 26);
  std::string pak;
  while (pak.size() < kPakBytes) pak += block + std::to_string(pak.size());
  pak.resize(kPakBytes);
  return pak;
}

// Where a kill lands: after a time, or when a path of the working folder
// appears (or, with `gone`, disappears; with `seen_first`, disappears after
// it was seen).
struct KillPoint {
  std::string name;
  std::chrono::milliseconds after{0};
  std::string path;  // empty: by time
  bool gone = false;
  bool seen_first = false;
};

std::string staged(const std::string& path) {
  return "Staging/" + path;
}

class KillSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the launcher's windows need an X display";
    package_ = f.package_entries("v2\n", Archive::kGood);
    package_.push_back(folder_entry("Halvory/data/"));
    for (int i = 0; i < kDataFiles; ++i)
      package_.push_back(file_entry(data_path(i), std::string(1024, char('a' + i % 26))));
    package_zip_ = test_support::zip_bytes(package_);
    pak_ = game_data();
    shareware_ = test_support::zip_bytes({folder_entry("brindel_shareware/"),
                                          folder_entry("brindel_shareware/id1/"),
                                          file_entry("brindel_shareware/id1/pak0.pak", pak_),
                                          file_entry("brindel_shareware/licence.txt", "read me")});
    std::ofstream(f.root() / "outside.txt") << "not the launcher's";
    std::ofstream(f.start() / "beside.txt") << "not the launcher's either";
    outside_ = outside_snapshot();
  }

  FolderTree outside_snapshot() const {
    // "earlier" is the test's own copy of an earlier installation.
    return snapshot(f.root(), {"start/Halvory", "client-record.txt", "earlier"});
  }

  static Reply reply(std::string body, bool trickle) {
    Reply r;
    if (trickle) {
      r.bytes_per_second = std::max<std::size_t>(1, body.size() * 1000 / kDownloadMs);
    }
    r.body = std::move(body);
    return r;
  }

  void serve(const std::string& version, const std::string& package_zip, bool trickle) {
    f.server().set(launcher_test::kLauncherVersionPath, reply("3\r\n", trickle));
    f.server().set(launcher_test::kPackageVersionPath, reply(version, trickle));
    f.server().set(launcher_test::kPackagePath, reply(package_zip, trickle));
    f.serve_index(package_zip);
    f.server().set(launcher_test::kSharewarePath, reply(shareware_, trickle));
  }

  Subprocess start_launcher() {
    return Subprocess({LAUNCHER_PROGRAM_PATH}, SpawnOptions().in(f.start()).with(
                                                   {"SERVER_BASE_URL=" + f.server().base_url()}));
  }

  // A whole run against the trickling server; how long it took.
  std::chrono::milliseconds measured_run(const std::function<void()>& reset) {
    reset();
    fs::remove(f.record());
    serve("v2\n", package_zip_, true);
    const auto began = std::chrono::steady_clock::now();
    Subprocess run = start_launcher();
    EXPECT_EQ(run.wait(kRunLimit), exited(0));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    expect_newest_installation("the measured run");
    return took;
  }

  std::vector<KillPoint> timed_points(std::chrono::milliseconds length) const {
    std::vector<KillPoint> points;
    for (int i = 0; i < kTimedKills; ++i) {
      const auto after = length * (2 * i + 1) / (2 * kTimedKills);
      points.push_back({"after " + std::to_string(after.count()) + " ms", after, "", false});
    }
    return points;
  }

  // Kills a run at `point`, then checks that a normal run repairs what the
  // kill left. False when the run had ended before the kill could land.
  bool kill_and_repair(const KillPoint& point, const std::function<void()>& reset) {
    SCOPED_TRACE("killed " + point.name);
    reset();
    fs::remove(f.record());
    serve("v2\n", package_zip_, true);
    bool killed = false;
    {
      Subprocess run = start_launcher();
      const auto began = std::chrono::steady_clock::now();
      const fs::path watched = f.working() / point.path;
      bool seen = false;
      while (run.running()) {
        const bool there = !point.path.empty() && fs::exists(watched);
        const bool due = point.path.empty()
                             ? std::chrono::steady_clock::now() - began >= point.after
                         : point.seen_first ? seen && !there
                                            : there != point.gone;
        seen = seen || there;
        if (due) {
          killed = run.kill_group() == killed_by(SIGKILL);
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    fs::remove(f.record());
    serve("v2\n", package_zip_, false);
    Subprocess repair = start_launcher();
    EXPECT_EQ(repair.wait(kRunLimit), exited(0));
    expect_newest_installation("the run after the kill");
    for (const std::string& change : changed_paths(outside_, outside_snapshot()))
      ADD_FAILURE() << "outside the working folder: " << change;
    return killed;
  }

  void expect_newest_installation(const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(file_content(f.record()), f.expected_record());
    int wrong = 0;
    for (const ZipEntry& entry : package_) {
      if (entry.kind == ZipEntry::Kind::kFile &&
          file_content(f.working() / entry.path) != entry.data) {
        if (++wrong <= 3)
          ADD_FAILURE() << entry.path << " is not as the package holds it";
      }
    }
    EXPECT_EQ(wrong, 0) << "files not as the package holds them";
    EXPECT_TRUE(file_content(f.package() / "id1" / "pak0.pak") == pak_)
        << "the game data file is not the shareware's";
  }

  // Runs the whole sweep; returns the number of kills that landed.
  int sweep(std::vector<KillPoint> event_points, const std::function<void()>& reset) {
    // The shorter of two runs: the first run of a process tends to be slow,
    // and a point past the end of a run kills nothing.
    const std::chrono::milliseconds length = std::min(measured_run(reset), measured_run(reset));
    std::printf("a whole run against the trickling server took %lld ms\n",
                static_cast<long long>(length.count()));
    std::vector<KillPoint> points = timed_points(length);
    points.insert(points.end(), event_points.begin(), event_points.end());
    int landed = 0;
    for (const KillPoint& point : points) {
      bool killed = kill_and_repair(point, reset);
      // A short step (the game data copy) can pass between two looks at the
      // folder on a busy machine; a moment picked by the folder is tried again.
      for (int retry = 0; !killed && !point.path.empty() && retry < kRetries; ++retry)
        killed = kill_and_repair(point, reset);
      landed += killed ? 1 : 0;
      if (!point.path.empty()) {
        EXPECT_TRUE(killed) << "the run ended before it could be killed " << point.name;
      }
    }
    std::printf("%d of %zu kills landed before the run ended\n", landed, points.size());
    return landed;
  }

  LauncherFixture f;
  std::vector<ZipEntry> package_;
  std::string package_zip_;
  std::string pak_;
  std::string shareware_;
  FolderTree outside_;
};

TEST_F(KillSweepTest, KilledFirstRunIsRepairedByTheNextRun) {
  BackgroundBoxAnswerer answerer;
  const auto reset = [this] { fs::remove_all(f.working()); };
  const int landed =
      sweep({{"while the launcher version downloads",
              {},
              "BrindelLauncher-Win32_Version.txt.part",
              false},
             {"while the package downloads", {}, "Halvory-Win32.zip.part", false},
             {"as the package's staging begins", {}, staged(data_path(0))},
             {"half-way through staging the package", {}, staged(data_path(kDataFiles / 2))},
             {"half-way through moving the package into place", {}, data_path(kDataFiles / 2)},
             {"while the shareware archive downloads", {}, "brindel106.zip.part", false},
             {"while the shareware archive unpacks", {}, "brindel_shareware/id1/pak0.pak", false},
             {"while the game data is copied", {}, "Halvory/id1/pak0.pak.part", false}},
            reset);
  EXPECT_GE(landed, 20);
  EXPECT_GT(answerer.boxes_answered(), 0);
}

TEST_F(KillSweepTest, KilledUpdateRunIsRepairedByTheNextRun) {
  // The installation of v1 that every update run starts from, made by the
  // launcher itself; its data files all differ from v2's.
  std::vector<ZipEntry> v1 = f.package_entries("v1\n", Archive::kGood);
  v1.push_back(folder_entry("Halvory/data/"));
  for (int i = 0; i < kDataFiles; ++i)
    v1.push_back(file_entry(data_path(i), "v1 data " + std::to_string(i)));
  const fs::path earlier = f.root() / "earlier";
  {
    BackgroundBoxAnswerer answerer;
    serve("v1\n", test_support::zip_bytes(v1), false);
    Subprocess first = start_launcher();
    ASSERT_EQ(first.wait(kRunLimit), exited(0));
    ASSERT_EQ(file_content(f.package() / "Version.txt"), "v1\n");
    fs::copy(f.working(), earlier, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  const auto reset = [this, &earlier] {
    fs::remove_all(f.working());
    fs::copy(earlier, f.working(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  };
  const int landed =
      sweep({{"while the launcher version downloads",
              {},
              "BrindelLauncher-Win32_Version.txt.part",
              false},
             {"while the package version downloads", {}, "Halvory-Win32_Version.txt.part", false},
             {"while the package downloads", {}, "Halvory-Win32.zip.part", false},
             {"half-way through staging the package", {}, staged(data_path(kDataFiles / 2))},
             {"as the staging ends", {}, staged(data_path(kDataFiles - 1))},
             {"once the installed version file is gone", {}, "Halvory/Version.txt", true},
             {"half-way through moving the package into place",
              {},
              staged(data_path(kDataFiles / 2)),
              false,
              true}},
            reset);
  EXPECT_GE(landed, 20);
}

}  // namespace
}  // namespace fault_test
