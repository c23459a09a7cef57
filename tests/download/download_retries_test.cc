// Retries against real servers on 127.0.0.1: which failures are tried again,
// how often, after what pauses, and what the target holds in the end.
#include "download_retries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "download_fixture.h"
#include "file_content.h"
#include "http_test_server.h"
#include "listed_body.h"
#include "manifest_line.h"
#include "scripted_server.h"
#include "support_log.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;
using launcher::DownloadResult;
using std::chrono::milliseconds;
using test_support::file_content;
using test_support::manifest_line;

constexpr char kName[] = "/Halvory-Win32.zip";
// The name the manifest lists it under.
constexpr char kListedName[] = "Halvory-Win32.zip";
const std::string kBody = patterned_body(64 * 1024 + 3);
// Long enough to tell from no pause, short enough for a quick test.
constexpr milliseconds kFirstPause{20};

ScriptedAnswer ok() {
  return {200, kBody, {}, false};
}
ScriptedAnswer status(int code) {
  return {code, "not the file\n", {}, false};
}
// Differs from ok() only in the last field, so a case that uses it fails by the transfer and not
// by its status.
ScriptedAnswer cut_off() {
  return {200, kBody, {}, true};
}
ScriptedAnswer redirect() {
  return {302, "moved\n", {{"Location", "/elsewhere"}}, false};
}

// One script of answers and its expected outcome. Cases that must end early still carry a trailing
// ok(): one request too many would store the file and change both the result and the count.
struct RetryCase {
  const char* name;
  std::vector<ScriptedAnswer> answers;
  // Counts the first request too, so 5 means one try and four retries.
  int attempts;
  DownloadResult result;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the object's bytes.
void PrintTo(const RetryCase& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<RetryCase>& retry_cases() {
  // clang-format off
  static const std::vector<RetryCase> all = {
    {"first_answer_good", {ok()}, 1, DownloadResult::kStored},
    {"503_then_good", {status(503), ok()}, 2, DownloadResult::kStored},
    {"every_transient_status_once", {status(408), status(429), status(500), status(502), ok()},
     5, DownloadResult::kStored},
    {"cut_off_three_times", {cut_off(), cut_off(), cut_off(), ok()}, 4, DownloadResult::kStored},
    {"504_then_cut_off_four_times_gives_up",
     {status(504), cut_off(), cut_off(), cut_off(), cut_off(), ok()}, 5, DownloadResult::kFailed},
    {"404_is_final", {status(404), ok()}, 1, DownloadResult::kFailed},
    {"403_is_final", {status(403), ok()}, 1, DownloadResult::kFailed},
    {"redirect_is_final", {redirect(), ok()}, 1, DownloadResult::kFailed},
    {"500_then_404", {status(500), status(404), ok()}, 2, DownloadResult::kFailed},
  };
  // clang-format on
  return all;
}

class RetryTest : public DownloadTest {
 protected:
  // Shortens the first pause only; the number of retries and the growth of the pauses stay as the
  // options set them, and the tests below rely on those.
  void SetUp() override { options_.retry.first_pause = kFirstPause; }

  const fs::path target_ = folder_ / "Halvory-Win32.zip";
};

class RetryCases : public RetryTest, public ::testing::WithParamInterface<RetryCase> {};

// Checks each script from three sides: the result, the requests the server counted and the notices
// the caller got. For 503_then_good that means kStored, 2 requests and a single notice numbered 1.
TEST_P(RetryCases, TriesTransientFailuresAgainAndNothingElse) {
  const RetryCase& c = GetParam();
  ScriptedServer server(c.answers);
  std::vector<int> notices;
  const DownloadResult result =
      launcher::fetch_retrying((server.base_url() + kName).c_str(), target_.c_str(), nullptr,
                               options_,
                               [&](int retry, std::optional<milliseconds> pause) {
                                 // The callback may come without a pause; only calls that announce
                                 // one are counted, which keeps the total at attempts - 1.
                                 if (pause)
                                   notices.push_back(retry);
                               })
          .result;
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(server.requests(), c.attempts);
  EXPECT_EQ(static_cast<int>(notices.size()), c.attempts - 1);
  // Retries are numbered from 1, in order and without gaps.
  for (std::size_t i = 0; i < notices.size(); ++i) EXPECT_EQ(notices[i], static_cast<int>(i) + 1);
  if (c.result == DownloadResult::kStored)
    EXPECT_EQ(file_content(target_), kBody);
  else
    EXPECT_FALSE(fs::exists(target_));
  // Neither outcome may leave the temporary file beside the target.
  EXPECT_FALSE(fs::exists(target_.string() + ".part"));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, RetryCases, ::testing::ValuesIn(retry_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Nothing answers here, so the pauses passed to the callback are the evidence: four of them mean
// five attempts in all.
TEST_F(RetryTest, NoConnectionIsTriedFourTimesMoreWithGrowingPauses) {
  std::vector<milliseconds> pauses;
  const DownloadResult result =
      launcher::fetch_retrying((test_support::refused_url() + kName).c_str(), target_.c_str(),
                               nullptr, options_,
                               [&](int, std::optional<milliseconds> pause) {
                                 if (pause)
                                   pauses.push_back(*pause);
                               })
          .result;
  EXPECT_EQ(result, DownloadResult::kNoAnswer);
  ASSERT_EQ(pauses.size(), 4u);
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    // Doubles per retry: 20, 40, 80 and 160 ms. A quarter either way is accepted, giving 15 to 25,
    // 30 to 50, 60 to 100 and 120 to 200 ms; these ranges do not overlap, so passing also proves
    // that the pauses grow.
    const milliseconds grown = kFirstPause * (1 << i);
    EXPECT_GE(pauses[i], grown * 3 / 4) << "pause " << i;
    EXPECT_LE(pauses[i], grown * 5 / 4) << "pause " << i;
  }
}

// Servers that keep a connection busy while sending next to nothing: each
// ends with the download's failure after the retries, or at the small
// file's deadline, rather than after hours.
TEST_F(RetryTest, AServerThatSendsAByteAtATimeEndsAfterTheRetries) {
  test_support::HttpTestServer server;
  test_support::Reply byte_by_byte;
  byte_by_byte.body = kBody;
  byte_by_byte.headers = {{"ETag", "\"one-byte\""}};
  byte_by_byte.ranges = true;
  byte_by_byte.cut_after_bytes = 1;  // every connection goes on by one byte
  server.set(kName, byte_by_byte);
  const launcher::DownloadAttempt attempt = launcher::fetch_retrying(
      (server.base_url() + kName).c_str(), target_.c_str(), nullptr, options_);
  EXPECT_EQ(attempt.result, DownloadResult::kFailed);
  EXPECT_EQ(static_cast<int>(server.request_log().size()), launcher::kDownloadRetries + 1)
      << "a byte more per connection is no progress";
}

TEST_F(RetryTest, ATransferBelowTheLowestSpeedCountsAsStalled) {
  test_support::HttpTestServer server;
  test_support::Reply slow;
  slow.body = kBody;
  slow.bytes_per_second = 2000;
  server.set(kName, slow);
  options_.timeouts.lowest_speed = 8 * 1024;
  options_.timeouts.lowest_time = std::chrono::seconds(1);
  options_.retry.retries = 1;
  const launcher::DownloadAttempt attempt = launcher::fetch_retrying(
      (server.base_url() + kName).c_str(), target_.c_str(), nullptr, options_);
  EXPECT_EQ(attempt.result, DownloadResult::kFailed);
  EXPECT_TRUE(attempt.transient) << attempt.failure;
  EXPECT_EQ(server.request_log().size(), 2u);
  EXPECT_LT(server.request_log().back().body_bytes_sent, kBody.size());
}

TEST_F(RetryTest, ASmallFileEndsAtItsDeadlineHoweverSlowlyItComes) {
  test_support::HttpTestServer server;
  test_support::Reply trickle;
  trickle.body = kBody;
  trickle.bytes_per_second = 4000;  // above the lowest speed, far too slow for a small file
  server.set(kName, trickle);
  const auto started = std::chrono::steady_clock::now();
  const launcher::DownloadAttempt attempt =
      launcher::fetch_retrying((server.base_url() + kName).c_str(), target_.c_str(), nullptr,
                               options_, {}, started + milliseconds(1500));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(attempt.result, DownloadResult::kFailed);
  EXPECT_GE(took, milliseconds(1400));
  EXPECT_LT(took, std::chrono::seconds(10)) << "the deadline did not hold";
  EXPECT_FALSE(fs::exists(target_));
}

// The header's one second must replace the computed pause, which would be about 20 ms here, and is
// expected exactly, without the spread allowed above.
TEST_F(RetryTest, WaitsAsLongAsRetryAfterAsks) {
  ScriptedServer server({{503, "busy\n", {{"Retry-After", "1"}}, false}, ok()});
  std::vector<milliseconds> pauses;
  const auto started = std::chrono::steady_clock::now();
  const DownloadResult result =
      launcher::fetch_retrying((server.base_url() + kName).c_str(), target_.c_str(), nullptr,
                               options_,
                               [&](int, std::optional<milliseconds> pause) {
                                 if (pause)
                                   pauses.push_back(*pause);
                               })
          .result;
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(result, DownloadResult::kStored);
  // Stops the test here if no pause was recorded, since the next line reads the first element.
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0], milliseconds(1000));
  // The announced pause alone would not prove a wait. The measured time includes both transfers,
  // so only a lower bound can be checked.
  EXPECT_GE(waited, milliseconds(1000));
  EXPECT_EQ(file_content(target_), kBody);
}

// The support log tells why no retry followed.
TEST_F(RetryTest, GivesUpWhenRetryAfterAsksForMoreThanAMinute) {
  // One second over the 60 s limit; the ok() behind it would turn a wrongly made retry into
  // kStored.
  ScriptedServer server({{503, "busy\n", {{"Retry-After", "61"}}, false}, ok()});
  const fs::path log = folder_ / "brindellauncher.log";
  DownloadResult result = DownloadResult::kStored;
  {
    // The session covers just the download and ends with this block, before the log is read.
    const launcher::SupportLogSession session(log);
    result = launcher::fetch_retrying((server.base_url() + kName).c_str(), target_.c_str(), nullptr,
                                      options_)
                 .result;
  }
  EXPECT_EQ(result, DownloadResult::kFailed);
  EXPECT_EQ(server.requests(), 1);
  const std::string logged = file_content(log).value_or("");
  // The newlines at both ends require the message to be a whole line of its own.
  EXPECT_NE(logged.find("\nnot trying again: the server asked to wait 61 s, longer than 60 s\n"),
            std::string::npos)
      << logged;
}

// A body that fails its manifest line would fail again: each try gets a
// fresh check, and none is made after the first.
TEST_F(RetryTest, FailedVerificationIsFinal) {
  // The body's size, but the hash of other bytes.
  launcher::ManifestFile line = manifest_line(kListedName, kBody + "changed");
  // The line was made for 65546 bytes; setting the size back to the body's 65539 leaves the hash
  // as the only mismatch, so the failure comes from the content and not from the length.
  line.size = kBody.size();
  // Both answers are the same good transfer, so a retry would fail as well and only the request
  // count would reveal it.
  ScriptedServer server({ok(), ok()});
  int checks_made = 0;
  const DownloadResult result =
      launcher::fetch_retrying((server.base_url() + kName).c_str(), target_.c_str(),
                               [&]() {
                                 // Counts how often a check is asked for, which must match the
                                 // single request.
                                 ++checks_made;
                                 return std::make_unique<launcher::ListedBody>(line);
                               },
                               options_)
          .result;
  EXPECT_EQ(result, DownloadResult::kFailed);
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(checks_made, 1);
  EXPECT_FALSE(fs::exists(target_));
}

// A check is used for one attempt only, so a retried download is judged
// afresh and a good second body passes.
TEST_F(RetryTest, EachAttemptIsCheckedAfresh) {
  const launcher::ManifestFile line = manifest_line(kListedName, kBody);
  // Two different failures come before the good body: one breaks off during the transfer, the
  // other has a status that is retried. A check carried over from the first attempt could already
  // have taken in part of a body and would then reject the complete one.
  ScriptedServer server({cut_off(), status(502), ok()});
  const DownloadResult result =
      launcher::fetch_retrying((server.base_url() + kName).c_str(), target_.c_str(),
                               [&]() { return std::make_unique<launcher::ListedBody>(line); },
                               options_)
          .result;
  EXPECT_EQ(result, DownloadResult::kStored);
  EXPECT_EQ(server.requests(), 3);
  EXPECT_EQ(file_content(target_), kBody);
}

}  // namespace
}  // namespace download_test
