// The busy window during real downloads, under the X display and watched as a
// user sees it: a download whose answer declares its size fills the bar as the
// bytes arrive, with a text on it; one whose answer declares none (chunked)
// sweeps, without a text. The download runs on a thread of its own, as the
// launcher's step runs beside the window's thread. Pictures of both are kept
// under the build folder.
#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bar_look.h"
#include "busy_indicator.h"
#include "download.h"
#include "expected_texts.h"
#include "http_test_server.h"
#include "loopback_serving.h"
#include "screenshot.h"
#include "step_progress.h"
#include "temp_dir.h"
#include "toolkit_errors.h"
#include "window_pixels.h"
#include "x_observer.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test_support::BarLook;
using test_support::HttpTestServer;
using test_support::look;
using test_support::Reply;
using test_support::wait_until;
using test_support::XObserver;

constexpr const char* kCaption = test_support::kCaptionPackage;
// About three seconds of download.
constexpr std::size_t kBodyBytes = 600 * 1000;
constexpr std::size_t kBytesPerSecond = 200 * 1000;
constexpr std::size_t kChunkBytes = 10 * 1000;
constexpr milliseconds kChunkEvery{50};
constexpr milliseconds kAppearLimit{10000};
constexpr milliseconds kLookEvery{20};

std::string body_of(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

// Answers every GET with `body` in chunks, trickling, and no declared length.
class ChunkedServer {
 public:
  explicit ChunkedServer(std::string body) : body_(std::move(body)) {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body_.size() || stopping_) {
              sink.done();
              return true;
            }
            std::this_thread::sleep_for(kChunkEvery);
            return sink.write(body_.data() + offset, std::min(kChunkBytes, body_.size() - offset));
          });
    });
    serving_.emplace(server_, "http");
    url_ = serving_->base_url() + "/package.zip";
  }
  ~ChunkedServer() {
    stopping_ = true;
    serving_.reset();
  }
  ChunkedServer(const ChunkedServer&) = delete;
  ChunkedServer& operator=(const ChunkedServer&) = delete;

  const std::string& url() const { return url_; }

 private:
  std::string body_;
  std::atomic<bool> stopping_{false};
  httplib::Server server_;
  std::optional<test_support::LoopbackServing> serving_;  // after the server it serves
  std::string url_;
};

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window needs an X display";
    fs::create_directories(artifacts_);
  }
  void TearDown() override {
    stop_busy_indicator();
    for (const std::string& error : toolkit_errors()) ADD_FAILURE() << error;
  }

  // Downloads `url` on a step thread under the indicator and looks at the bar
  // until the download has returned, the step's count still standing; keeps
  // a picture of the window whenever `picture_at` names one for a look.
  std::vector<BarLook> watch_download(
      const std::string& url,
      const std::function<std::optional<std::string>(const BarLook&)>& picture_at) {
    start_busy_indicator(kCaption);
    std::optional<Window> window;
    wait_until([&] { return (window = observer_.find_window(kCaption)).has_value(); },
               kAppearLimit);
    EXPECT_TRUE(window) << "no indicator window";
    if (!window)
      return {};
    WindowPixels pixels(observer_.display(), *window);

    std::atomic<bool> returned{false}, seen_last{false};
    std::thread step([&] {
      const launcher::ProgressScope progress(launcher::ProgressUnit::kBytes, 0);
      stored_ = download_file(url.c_str(), (folder_.path() / "package.zip").c_str(),
                              launcher::RunOptions{});
      returned = true;
      // The count ends with the step; the bar is looked at once more first.
      while (!seen_last) std::this_thread::sleep_for(milliseconds(1));
    });
    std::vector<BarLook> looks;
    for (bool last = false; !last; std::this_thread::sleep_for(kLookEvery)) {
      last = returned;
      if (const std::optional<BarLook> bar = look(pixels)) {
        looks.push_back(*bar);
        if (const std::optional<std::string> name = picture_at(*bar))
          pictures_.push_back(save_window_png(*window, artifacts_ / *name) ? *name : "");
      }
    }
    seen_last = true;
    step.join();
    stop_busy_indicator();
    return looks;
  }

  XObserver observer_{XObserver::ConnectionOf{watch_toolkit_errors()}};
  test_support::TempDir folder_;
  const fs::path artifacts_ = fs::path(PROGRESS_ARTIFACT_DIR);
  bool stored_ = false;
  std::vector<std::string> pictures_;
};

TEST_F(ProgressWindowTest, ADownloadOfDeclaredSizeFillsTheBarAsTheBytesArrive) {
  HttpTestServer server;
  Reply reply;
  reply.body = body_of(kBodyBytes);
  reply.bytes_per_second = kBytesPerSecond;
  server.set("/package.zip", reply);

  bool early_taken = false, late_taken = false;
  const std::vector<BarLook> looks = watch_download(
      server.base_url() + "/package.zip", [&](const BarLook& bar) -> std::optional<std::string> {
        if (!early_taken && bar.filled > 0.15 && bar.text_pixels() > 0)
          return early_taken = true, "progress_known_early.png";
        if (!late_taken && bar.filled > 0.7 && bar.text_pixels() > 0)
          return late_taken = true, "progress_known_late.png";
        return std::nullopt;
      });
  EXPECT_TRUE(stored_);
  ASSERT_FALSE(looks.empty()) << "the window could not be read";

  // The fill only grows, shows a text, and goes from a little to nearly all.
  double lowest = 1.0, highest = 0.0;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(looks[i].filled, looks[i - 1].filled - 0.005) << "the bar went back at look " << i;
    }
    if (looks[i].filled > 0.0) {
      EXPECT_GT(looks[i].text_pixels(), 0) << "a filled bar without its text at look " << i;
      lowest = std::min(lowest, looks[i].filled);
    }
    highest = std::max(highest, looks[i].filled);
  }
  EXPECT_LT(lowest, 0.5) << "the bar was never seen early";
  EXPECT_GT(highest, 0.95) << "the bar did not fill with the whole download";
  EXPECT_EQ(pictures_,
            (std::vector<std::string>{"progress_known_early.png", "progress_known_late.png"}));
}

TEST_F(ProgressWindowTest, ADownloadOfUnknownSizeSweepsWithoutText) {
  const ChunkedServer server(body_of(kBodyBytes / 2));
  bool taken = false;
  const std::vector<BarLook> looks =
      watch_download(server.url(), [&](const BarLook& bar) -> std::optional<std::string> {
        if (!taken && bar.filled > 0.1)
          return taken = true, "progress_unknown_size.png";
        return std::nullopt;
      });
  EXPECT_TRUE(stored_);
  ASSERT_FALSE(looks.empty()) << "the window could not be read";
  double lowest = 1.0, highest = 0.0;
  for (const BarLook& bar : looks) {
    EXPECT_EQ(bar.text_pixels(), 0) << "a text on a bar without a total";
    lowest = std::min(lowest, bar.filled);
    highest = std::max(highest, bar.filled);
  }
  EXPECT_GT(highest - lowest, 0.1) << "the bar did not sweep";
  EXPECT_EQ(pictures_, std::vector<std::string>{"progress_unknown_size.png"});
}

}  // namespace
