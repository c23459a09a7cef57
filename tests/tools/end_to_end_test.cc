// What the publishing tool writes is what the launcher installs: publish,
// serve with the local server, run the built launcher against it under the X
// display (answering its licence question with Enter, as a user would), then
// check the installed tree and what the sample client printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    result.push_back(line);
  }
  return result;
}

std::vector<std::string> visible_windows(const std::string& pid) {
  return lines(tools_test::run({"xdotool", "search", "--onlyvisible", "--pid", pid}, 10s).output);
}

// Presses Enter on each unnamed window of the launcher (its message boxes;
// the busy indicator's windows carry their caption) until it ends. Enter
// picks the question's default button, "Yes"; the pointer rests over "No".
// After a press it waits for the box to go, so that a slow launcher does not
// get a second press for the same box.
int answer_message_boxes(tools_test::Child& launcher, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const std::string pid = std::to_string(launcher.pid());
  int presses = 0;
  while (launcher.running() && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& window : visible_windows(pid)) {
      if (tools_test::run({"xdotool", "getwindowname", window}, 10s).output != "\n") {
        continue;
      }
      tools_test::run({"xdotool", "windowfocus", "--sync", window, "key", "Return"}, 10s);
      ++presses;
      const auto gone_by = std::chrono::steady_clock::now() + 5s;
      while (launcher.running() && std::chrono::steady_clock::now() < gone_by) {
        const auto now_visible = visible_windows(pid);
        if (std::find(now_visible.begin(), now_visible.end(), window) == now_visible.end()) {
          break;
        }
        std::this_thread::sleep_for(50ms);
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  return presses;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "needs an X display (scripts/test starts one)";
    }
    root_ = fs::temp_directory_path() / ("end_to_end_test_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "package/id1");
    fs::create_directories(root_ / "start");
    fs::copy_file(SAMPLE_CLIENT_PATH, root_ / "package/brindelclient.exe");
    std::ofstream(root_ / "package/id1/config.cfg") << "name participant\n";
    std::string game_data(300000, '\0');
    for (std::size_t i = 0; i < game_data.size(); ++i) {
      game_data[i] = static_cast<char>(i * 7 % 251);
    }
    std::ofstream(root_ / "pak0.pak", std::ios::binary) << game_data;
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(root_);
  }

  void publish(const std::string& version) {
    const auto result =
        tools_test::run({PUBLISH_PATH, "--package", (root_ / "package").string(),
                         "--package-version", version, "--launcher-version", "3", "--game-data",
                         (root_ / "pak0.pak").string(), "--output", (root_ / "dist").string()},
                        60s);
    ASSERT_EQ(result.code, 0) << result.output;
  }

  void serve() {
    server_ = std::make_unique<tools_test::Child>(tools_test::ChildOptions{
        {SERVE_PATH, "--port", "0", (root_ / "dist").string()}, root_ / "server.log", {}, {}});
    base_url_ = tools_test::wait_for_server_address(root_ / "server.log", 10s);
    ASSERT_NE(base_url_, "") << tools_test::read_text(root_ / "server.log");
  }

  struct Run {
    int code;
    int presses;
    std::string output;  // the launcher's and so the client's
    std::string requests;
  };

  Run run_launcher() {
    const std::size_t logged = tools_test::read_text(root_ / "server.log").size();
    const fs::path output = root_ / "launcher.log";
    fs::remove(output);
    Run run{};
    {
      tools_test::Child launcher(
          {{LAUNCHER_PATH}, output, root_ / "start", {"SERVER_BASE_URL=" + base_url_}});
      run.presses = answer_message_boxes(launcher, 120s);
      run.code = launcher.wait(10s);
    }
    run.output = tools_test::read_text(output);
    run.requests = tools_test::read_text(root_ / "server.log").substr(logged);
    return run;
  }

  fs::path root_;
  std::unique_ptr<tools_test::Child> server_;
  std::string base_url_;
};

TEST_F(EndToEndTest, LauncherInstallsThePublishedPackageAndStartsTheClient) {
  ASSERT_NO_FATAL_FAILURE(publish("survey-1"));
  ASSERT_NO_FATAL_FAILURE(serve());
  const fs::path package = root_ / "start/Halvory/Halvory";

  const Run first = run_launcher();
  EXPECT_EQ(first.code, 0) << first.output;
  EXPECT_EQ(first.presses, 1) << "the licence question only";
  EXPECT_EQ(first.requests,
            "GET /BrindelLauncher-Win32_Version.txt 200\nGET /Halvory-Win32.zip 200\n"
            "GET /brindel_shareware.zip 200\n");
  EXPECT_EQ(tools_test::read_text(package / "Version.txt"), "survey-1\n");
  EXPECT_TRUE(tools_test::read_text(package / "id1/pak0.pak") ==
              tools_test::read_text(root_ / "pak0.pak"))
      << "the installed game data differs from the published one";
  EXPECT_EQ(tools_test::read_text(package / "id1/config.cfg"), "name participant\n");
  EXPECT_NE(fs::status(package / "brindelclient.exe").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  const std::string client_said = "brindelclient: working folder " +
                                  fs::canonical(package).string() +
                                  "\nbrindelclient: package version survey-1\n"
                                  "brindelclient: game data id1/pak0.pak, 300000 bytes\n";
  EXPECT_NE(first.output.find(client_said), std::string::npos) << first.output;

  const Run second = run_launcher();
  EXPECT_EQ(second.code, 0) << second.output;
  EXPECT_EQ(second.presses, 0);
  EXPECT_EQ(second.requests,
            "GET /BrindelLauncher-Win32_Version.txt 200\nGET /Halvory-Win32_Version.txt 200\n")
      << "up to date: no download";
  EXPECT_NE(second.output.find(client_said), std::string::npos) << second.output;

  ASSERT_NO_FATAL_FAILURE(publish("survey-2"));
  const Run third = run_launcher();
  EXPECT_EQ(third.code, 0) << third.output;
  EXPECT_EQ(third.requests,
            "GET /BrindelLauncher-Win32_Version.txt 200\nGET /Halvory-Win32_Version.txt 200\n"
            "GET /Halvory-Win32.zip 200\n");
  EXPECT_EQ(tools_test::read_text(package / "Version.txt"), "survey-2\n");
  EXPECT_NE(third.output.find("brindelclient: package version survey-2\n"), std::string::npos)
      << third.output;
}

}  // namespace
