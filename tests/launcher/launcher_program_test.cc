// The built program itself: started in a start folder, with the server
// address in the environment, its exit status checked. Every run shows the
// busy indicator, so these need an X display (label gui); none of them ends
// in a message box, which would wait for a user.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "file_content.h"
#include "launcher_fixture.h"
#include "package_index_file.h"
#include "subprocess.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::exited;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::killed_by;
using test_support::Reply;
using test_support::SpawnOptions;
using test_support::Subprocess;
using test_support::zip_bytes;
using test_support::ZipEntry;

constexpr int kDataFiles = 20000;
// A message box would wait for a user; the run is killed after this.
constexpr std::chrono::minutes kRunLimit{1};

std::string data_name(int i) {
  return "data/" + std::to_string(100000 + i);
}

// Starts the launcher in `folder` with SERVER_BASE_URL set to `base_url`.
Subprocess start_launcher(const fs::path& folder, const std::string& base_url) {
  return Subprocess({LAUNCHER_PROGRAM_PATH},
                    SpawnOptions().in(folder).with({"SERVER_BASE_URL=" + base_url}));
}

class LauncherProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the launcher's windows need an X display";
    f.server().set(kLauncherVersionPath, reply("3\n"));
    f.server().set(kPackageVersionPath, reply("v2\n"));
  }
  static Reply reply(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
  }

  LauncherFixture f;
};

TEST_F(LauncherProgramTest, UpToDateRunStartsTheClient) {
  f.install_package("v2\n", true);
  // The trailing slash of the address is dropped, so no path starts "//".
  Subprocess launcher = start_launcher(f.start(), f.server().base_url() + "/");
  EXPECT_EQ(launcher.wait(kRunLimit), exited(0));
  EXPECT_EQ(f.server().requests(),
            (std::vector<std::string>{kLauncherVersionPath, kPackageVersionPath}));
  EXPECT_EQ(file_content(f.record()), f.expected_record());
}

TEST_F(LauncherProgramTest, InstallationKilledWhileUnpackingIsRepairedByTheNextRun) {
  std::vector<ZipEntry> entries = f.package_entries("v2\n", Archive::kGood);
  entries.push_back(folder_entry("Halvory/data/"));
  for (int i = 0; i < kDataFiles; ++i) {
    entries.push_back(file_entry("Halvory/" + data_name(i), std::string(512, char('a' + i % 26))));
  }
  // It trickles, so that the unpacking, which runs while it arrives, is
  // still under way however late this test looks.
  Reply package = reply(zip_bytes(entries));
  package.bytes_per_second = 2u << 20;
  f.server().set(kPackagePath, package);
  f.serve_index(package.body);
  f.server().set(kSharewarePath, reply(f.shareware_zip()));
  // The shareware archive is there already, so no run asks the question.
  fs::create_directories(f.working());
  std::ofstream(f.working() / "brindel106.zip", std::ios::binary) << f.shareware_zip();

  {
    Subprocess launcher = start_launcher(f.start(), f.server().base_url());
    // Killed as soon as the first data file is unpacked into the staging
    // folder: a package folder that is not there yet arrives whole.
    const fs::path first = f.working() / "Staging" / "Halvory" / data_name(0);
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (!fs::exists(first) && launcher.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(launcher.kill_group(), killed_by(SIGKILL))
        << "the run ended before it could be killed";
  }
  ASSERT_FALSE(fs::exists(f.package() / data_name(kDataFiles - 1)))
      << "the kill came after the unpacking";
  EXPECT_FALSE(fs::exists(f.package() / "Version.txt"));
  EXPECT_EQ(file_content(f.record()), std::nullopt);

  Subprocess launcher = start_launcher(f.start(), f.server().base_url());
  EXPECT_EQ(launcher.wait(kRunLimit), exited(0));
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
  EXPECT_TRUE(fs::exists(f.package() / data_name(kDataFiles - 1)));
  EXPECT_EQ(file_content(f.package() / "id1" / "pak0.pak"), kSharewarePak);
  EXPECT_EQ(file_content(f.record()), f.expected_record());
}

}  // namespace
}  // namespace launcher_test
