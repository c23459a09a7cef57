// The real brindellauncher.exe under Wine, against the HTTP test server on
// 127.0.0.1, with a Windows sample client, answered as a user would (xdotool
// on the virtual display). Needs DISPLAY, WINEPREFIX and a running wineserver
// (scripts/test-windows sets them up).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_content.h"
#include "http_test_server.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "zip_maker.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launcher_test::file_entry;
using launcher_test::folder_entry;
using launcher_test::zip_bytes;
using test_support::exited;
using test_support::file_content;

namespace {

constexpr auto kRunLimit = 180s;
constexpr auto kXdotoolLimit = 10s;

// Bytes that do not compress, so the shareware archive takes its time.
std::string game_data() {
  std::mt19937 random(106);
  std::string bytes(6000, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}
const std::string kGameData = game_data();

test_support::Reply ok(std::string body, std::size_t bytes_per_second = 0) {
  test_support::Reply reply;
  reply.body = std::move(body);
  reply.bytes_per_second = bytes_per_second;
  return reply;
}

// How Wine names a path of this machine: on drive Z:, with backslashes.
std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Window {
  std::string id;  // Wine hands the ids of closed windows to new ones
  std::string title;
  int width = 0, height = 0;
};

// The visible windows of the launcher.
std::vector<Window> launcher_windows() {
  std::vector<Window> windows;
  const auto found = test_support::run(
      {"xdotool", "search", "--onlyvisible", "--class", "brindellauncher"}, kXdotoolLimit);
  for (const std::string& id : lines_of(found.output)) {
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const auto name = test_support::run({"xdotool", "getwindowname", id}, kXdotoolLimit);
    const auto geometry =
        test_support::run({"xdotool", "getwindowgeometry", "--shell", id}, kXdotoolLimit);
    if (name.status != exited(0) || geometry.status != exited(0))
      continue;  // gone meanwhile
    Window window{id, name.output};
    if (!window.title.empty() && window.title.back() == '\n')
      window.title.pop_back();
    for (const std::string& line : lines_of(geometry.output)) {
      if (line.rfind("WIDTH=", 0) == 0)
        window.width = std::atoi(line.c_str() + 6);
      if (line.rfind("HEIGHT=", 0) == 0)
        window.height = std::atoi(line.c_str() + 7);
    }
    windows.push_back(window);
  }
  return windows;
}

// FLTK's message boxes are the launcher's only untitled windows of any size
// (Wine keeps a 1x1 one of its own). A window that is being made may show
// no title for a moment, so only one seen untitled twice in a row counts.
bool looks_like_message_box(const Window& window) {
  return window.title.empty() && window.width >= 100 && window.height >= 40;
}

// One run of the launcher under Wine, started in `start_folder`. While it
// runs, every window title is collected, and each message box is answered
// with Return: "Yes" for the question, "Close" for an alert.
struct LauncherRun {
  test_support::ExitStatus status = test_support::timed_out();
  std::set<std::string> titles;
  int boxes_answered = 0;
  std::string output;
};

LauncherRun run_launcher(const fs::path& start_folder, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  const fs::path output = start_folder / "wine-output.txt";
  std::vector<std::string> argv = {"wine", "brindellauncher.exe"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  test_support::Subprocess launcher(
      argv, test_support::SpawnOptions().in(start_folder).with(environment).writing(output, true));
  LauncherRun run;
  std::set<std::string> seen_untitled, answered;
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (launcher.running() && std::chrono::steady_clock::now() < deadline) {
    std::set<std::string> untitled;
    for (const Window& window : launcher_windows()) {
      run.titles.insert(window.title);
      if (!looks_like_message_box(window)) {
        answered.erase(window.id);
        continue;
      }
      untitled.insert(window.id);
      if (seen_untitled.count(window.id) == 0 || answered.count(window.id) != 0)
        continue;
      test_support::run({"xdotool", "windowfocus", "--sync", window.id}, kXdotoolLimit);
      if (test_support::run({"xdotool", "key", "Return"}, kXdotoolLimit).status == exited(0)) {
        answered.insert(window.id);
        ++run.boxes_answered;
      }
    }
    seen_untitled = untitled;
    std::this_thread::sleep_for(50ms);
  }
  run.status = launcher.wait(1s);
  run.output = file_content(output).value_or("");
  return run;
}

// The client's record, written in text mode: Windows line ends.
std::string client_record(const fs::path& record) {
  std::string text = file_content(record).value_or("");
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

class LauncherUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(start_);
    fs::copy_file(BRINDEL_LAUNCHER_EXE, start_ / "brindellauncher.exe");

    server_.set("/BrindelLauncher-Win32_Version.txt", ok("3\r\n"));
    server_.set("/Halvory-Win32_Version.txt", ok("1.0\n"));
    server_.set("/Halvory-Win32.zip",
                ok(zip_bytes({folder_entry("Halvory/"), folder_entry("Halvory/id1/"),
                              file_entry("Halvory/brindelclient.exe",
                                         file_content(BRINDEL_CLIENT_EXE).value_or("")),
                              file_entry("Halvory/Version.txt", "1.0\n")})));
    // About four seconds, so its busy indicator is surely seen.
    server_.set("/brindel_shareware.zip",
                ok(zip_bytes({file_entry("brindel_shareware/id1/pak0.pak", kGameData)}), 1500));
  }

  LauncherRun launch(const std::vector<std::string>& arguments) {
    return run_launcher(
        start_, arguments,
        {"SERVER_BASE_URL=" + server_.base_url(), "RECORD_FILE=" + windows_path(record_)});
  }

  const test_support::TempDir folder_;
  const fs::path start_ = folder_.path() / "start";
  const fs::path record_ = folder_.path() / "client-record.txt";
  test_support::HttpTestServer server_;
};

TEST_F(LauncherUnderWine, FirstRunInstallsEverythingAndStartsTheClient) {
  const LauncherRun first = launch({});
  ASSERT_EQ(first.status, exited(0)) << first.output;
  EXPECT_EQ(first.boxes_answered, 1);
  EXPECT_EQ(first.titles.count("Downloading Shareware Brindel..."), 1u)
      << "the busy indicator of the slow download never showed";

  const fs::path working = start_ / "Halvory";
  for (const char* file :
       {"BrindelLauncher-Win32_Version.txt", "Halvory-Win32.zip", "brindel106.zip",
        "brindel_shareware/id1/pak0.pak", "Halvory/brindelclient.exe"}) {
    EXPECT_TRUE(fs::is_regular_file(working / file)) << file;
  }
  EXPECT_EQ(file_content(working / "Halvory/Version.txt"), "1.0\n");
  EXPECT_EQ(file_content(working / "Halvory/id1/pak0.pak"), kGameData);
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{"/BrindelLauncher-Win32_Version.txt", "/Halvory-Win32.zip",
                                      "/brindel_shareware.zip"}));
  // The client ran in the package folder, without arguments.
  EXPECT_EQ(client_record(record_),
            "cwd=" + windows_path(working / "Halvory") + "\nargc=1\nargv[0]=brindelclient.exe\n");

  // A later run with "-f" (through the Windows entry point's arguments)
  // fetches the package again, but asks nothing.
  fs::remove(record_);
  server_.clear_requests();
  const LauncherRun forced = launch({"-f"});
  ASSERT_EQ(forced.status, exited(0)) << forced.output;
  EXPECT_EQ(forced.boxes_answered, 0);
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{"/BrindelLauncher-Win32_Version.txt",
                                      "/Halvory-Win32_Version.txt", "/Halvory-Win32.zip"}));
  EXPECT_EQ(client_record(record_),
            "cwd=" + windows_path(working / "Halvory") + "\nargc=1\nargv[0]=brindelclient.exe\n");
}

TEST_F(LauncherUnderWine, AnOutOfDateLauncherSaysSoAndStops) {
  server_.set("/BrindelLauncher-Win32_Version.txt", ok("4\r\n"));
  const LauncherRun run = launch({});
  EXPECT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(run.boxes_answered, 1) << "the out-of-date message never showed";
  EXPECT_EQ(server_.requests(), std::vector<std::string>{"/BrindelLauncher-Win32_Version.txt"});
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(LauncherUnderWine, AFirstRunWithoutServerSaysSoAndStops) {
  const std::string nowhere = test_support::refused_url();
  const LauncherRun run = run_launcher(
      start_, {}, {"SERVER_BASE_URL=" + nowhere, "RECORD_FILE=" + windows_path(record_)});
  EXPECT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(run.boxes_answered, 1) << "the message never showed";
  // Even without a console, standard error reaches whoever redirected it.
  EXPECT_NE(run.output.find("ERROR: "), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
