// The built launcher under the X display, watched as a user sees it: the
// indicator is up while the slow package download runs and gone before the
// next window; the licence question is answered Yes with the keyboard; the run
// ends well and starts the client. Pictures of the indicator and of the
// question are kept under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "box_answerer.h"
#include "expected_texts.h"
#include "file_content.h"
#include "launcher_fixture.h"
#include "package_index_file.h"
#include "screenshot.h"
#include "subprocess.h"
#include "test_data.h"
#include "x_observer.h"

namespace {

namespace fs = std::filesystem;
using launcher_test::Archive;
using launcher_test::LauncherFixture;
using test_support::BoxAnswerer;
using test_support::exited;
using test_support::file_content;
using test_support::file_entry;
using test_support::Reply;
using test_support::ShownWindow;
using test_support::SpawnOptions;
using test_support::Subprocess;
using test_support::timed_out;
using test_support::XObserver;
using test_support::zip_bytes;
using test_support::ZipEntry;

constexpr const char* kPackageCaption = test_support::kCaptionPackage;
const std::set<std::string> kCaptions = {test_support::kCaptionChecking, kPackageCaption,
                                         test_support::kCaptionExtracting,
                                         test_support::kCaptionShareware};

// About three seconds of download at the trickle below.
constexpr std::size_t kPackagePadding = 600 * 1024;
constexpr std::size_t kTrickleBytesPerSecond = 200 * 1024;
// Time for a window that has just appeared to be drawn before its picture.
constexpr std::chrono::milliseconds kDrawn{400};
// How long a window may show without its caption before it counts as a box.
constexpr std::chrono::milliseconds kNamingGrace{3000};
constexpr std::chrono::minutes kRunLimit{2};

Reply reply(std::string body) {
  Reply r;
  r.body = std::move(body);
  return r;
}

std::vector<std::string> titles(const std::vector<ShownWindow>& shown) {
  std::vector<std::string> result;
  for (const ShownWindow& window : shown) result.push_back(window.title);
  return result;
}

class LauncherWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the launcher's windows need an X display";
    fs::create_directories(artifacts_);
    f_.server().set(launcher_test::kLauncherVersionPath, reply("3\n"));
    f_.server().set(launcher_test::kPackageVersionPath, reply("v2\n"));
    std::vector<ZipEntry> entries = f_.package_entries("v2\n", Archive::kGood);
    entries.push_back(file_entry("Halvory/padding.bin",
                                 test_support::incompressible_bytes(kPackagePadding, 20261214)));
    Reply package = reply(zip_bytes(entries));
    package.bytes_per_second = kTrickleBytesPerSecond;
    f_.server().set(launcher_test::kPackagePath, package);
    f_.serve_index(package.body);
    f_.server().set(launcher_test::kSharewarePath, reply(LauncherFixture::shareware_zip()));
  }

  LauncherFixture f_;
  const fs::path artifacts_ = fs::path(BUSY_ARTIFACT_DIR);
};

// Whether `window` is still shown, with none of the indicators' captions.
bool still_uncaptioned(XObserver& observer, Window window) {
  for (const ShownWindow& shown : observer.shown_windows()) {
    if (shown.window == window)
      return kCaptions.count(shown.title) == 0;
  }
  return false;
}

TEST_F(LauncherWindowsTest, IndicatorDuringTheSlowDownloadAndTheQuestionAnsweredYes) {
  Subprocess launcher(
      {LAUNCHER_PROGRAM_PATH},
      SpawnOptions().in(f_.start()).with({"SERVER_BASE_URL=" + f_.server().base_url()}));
  XObserver observer(XObserver::ProcessOf{launcher.pid()});
  // Return, as a user answers with the keyboard (the toolkit puts the mouse
  // pointer over "No", so a blind click says No).
  BoxAnswerer answerer(launcher.pid());

  std::vector<std::vector<std::string>> history;  // each change of what is shown
  bool package_window_seen = false, archive_at_first_sight = false;
  bool indicator_pictured = false, question_pictured = false;
  Window question = None;
  const auto now = [] { return std::chrono::steady_clock::now(); };
  std::map<Window, std::chrono::steady_clock::time_point> unnamed_since;
  int presses = 0;
  auto last_press = std::chrono::steady_clock::now();
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (launcher.running() && std::chrono::steady_clock::now() < deadline) {
    const std::vector<ShownWindow> shown = observer.shown_windows();
    if (history.empty() || history.back() != titles(shown))
      history.push_back(titles(shown));
    if (shown.size() != 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    const ShownWindow& window = shown.front();
    if (window.title == kPackageCaption) {
      if (!package_window_seen) {
        // The archive is renamed into place only once it has arrived whole.
        archive_at_first_sight = fs::exists(f_.working() / "Halvory-Win32.zip");
        package_window_seen = true;
      }
      if (!indicator_pictured) {
        std::this_thread::sleep_for(kDrawn);
        indicator_pictured = observer.find_window(kPackageCaption) &&
                             save_window_png(window.window, artifacts_ / "indicator.png");
      }
    } else if (kCaptions.count(window.title) == 0) {
      // Any box beyond the one question would wait for a user for ever. An
      // indicator may show for a moment before its caption is set, so only
      // a window that stays untitled counts as a second box.
      if (question != None && window.window != question) {
        const auto first_seen = unnamed_since.try_emplace(window.window, now()).first->second;
        ASSERT_LT(now() - first_seen, kNamingGrace)
            << "a second box appeared, titled \"" << window.title << "\"";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (question == None) {
        // An indicator seen before its caption is set is no question: the
        // question is the window still shown, and still without a caption,
        // once it has had time to be drawn.
        std::this_thread::sleep_for(kDrawn);
        if (!still_uncaptioned(observer, window.window))
          continue;
        question = window.window;
        question_pictured = save_window_png(window.window, artifacts_ / "question.png");
      }
      // A box that is still there a while after the key has not taken it;
      // Return goes again.
      if (presses == 0 ||
          std::chrono::steady_clock::now() - last_press > BoxAnswerer::kPressAgain) {
        ASSERT_LT(presses, 3) << "the question box does not take the answer";
        ASSERT_TRUE(answerer.press_return(window.window)) << "the key could not be sent";
        ++presses;
        last_press = std::chrono::steady_clock::now();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  ASSERT_NE(launcher.wait(std::chrono::milliseconds(0)), timed_out()) << "the run did not end";
  EXPECT_EQ(launcher.status(), exited(0));
  EXPECT_EQ(file_content(f_.record()), f_.expected_record())
      << "the client was not started as it should be";
  EXPECT_TRUE(package_window_seen) << "no \"" << kPackageCaption << "\" window appeared";
  EXPECT_FALSE(archive_at_first_sight) << "the window came only after the download";
  EXPECT_NE(question, None) << "no question was asked";
  EXPECT_TRUE(indicator_pictured);
  EXPECT_TRUE(question_pictured);

  // One window at a time: each is gone before the next appears; and the
  // question comes after the package window.
  std::vector<std::string> sequence;
  for (const std::vector<std::string>& moment : history) {
    EXPECT_LE(moment.size(), 1u) << "two windows at once";
    if (!moment.empty() && (sequence.empty() || sequence.back() != moment.front()))
      sequence.push_back(moment.front());
  }
  const auto package_at = std::find(sequence.begin(), sequence.end(), kPackageCaption);
  const auto question_at = std::find_if(sequence.begin(), sequence.end(), [](const std::string& t) {
    return kCaptions.count(t) == 0;
  });
  EXPECT_LT(package_at, question_at) << "the question did not follow the package download";
}

}  // namespace
