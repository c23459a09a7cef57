// The built program itself: started with posix_spawn in a start folder, with
// the server address in the environment, its exit status checked. Every run
// shows the busy indicator, so these need an X display (label gui); none of
// them ends in a message box, which would wait for a user.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher_fixture.h"

extern char** environ;

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::Reply;

constexpr int kDataFiles = 20000;

std::string data_name(int i) {
  return "data/" + std::to_string(100000 + i);
}

// Starts the launcher in `folder` with SERVER_BASE_URL set to `base_url`.
pid_t start_launcher(const fs::path& folder, const std::string& base_url) {
  std::vector<std::string> variables = {"SERVER_BASE_URL=" + base_url};
  for (char** v = environ; *v != nullptr; ++v) {
    if (std::string(*v).rfind("SERVER_BASE_URL=", 0) != 0)
      variables.push_back(*v);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = LAUNCHER_PROGRAM_PATH;
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The exit status; -1 after a kill for taking longer than a minute (a message
// box would wait for a user), 128 + the signal after a signal.
int wait_for(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
  const pid_t pid = start_launcher(f.start(), f.server().base_url() + "/");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for(pid), 0);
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
  f.server().set(kPackagePath, reply(zip_bytes(entries)));
  f.server().set(kSharewarePath, reply(f.shareware_zip()));
  // The shareware archive is there already, so no run asks the question.
  fs::create_directories(f.working());
  std::ofstream(f.working() / "brindel106.zip", std::ios::binary) << f.shareware_zip();

  pid_t pid = start_launcher(f.start(), f.server().base_url());
  ASSERT_GT(pid, 0);
  // Killed as soon as the first data file is there. The child is reaped
  // only by wait_for, so the pid cannot have gone to another process.
  const fs::path first = f.package() / data_name(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  siginfo_t info{};
  while (!fs::exists(first) && std::chrono::steady_clock::now() < deadline) {
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      break;  // ended on its own
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGKILL);
  ASSERT_EQ(wait_for(pid), 128 + SIGKILL) << "the run ended before it could be killed";
  ASSERT_FALSE(fs::exists(f.package() / data_name(kDataFiles - 1)))
      << "the kill came after the unpacking";
  EXPECT_FALSE(fs::exists(f.package() / "Version.txt"));
  EXPECT_EQ(file_content(f.record()), "<absent>");

  pid = start_launcher(f.start(), f.server().base_url());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(file_content(f.package() / "Version.txt"), "v2\n");
  EXPECT_TRUE(fs::exists(f.package() / data_name(kDataFiles - 1)));
  EXPECT_EQ(file_content(f.package() / "id1" / "pak0.pak"), kSharewarePak);
  EXPECT_EQ(file_content(f.record()), f.expected_record());
}

}  // namespace
}  // namespace launcher_test
