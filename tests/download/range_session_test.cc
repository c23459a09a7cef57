// Ranges of one file asked for one after another, against the real test
// server on 127.0.0.1: an answer that is exactly the range asked is stored,
// and every other answer is told apart as one to fall back from, or as a
// failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "download_fixture.h"
#include "file_content.h"
#include "http_test_server.h"
#include "range_session.h"

namespace download_test {
namespace {

using launcher::RangeAnswer;
using launcher::RangeSession;
using test_support::HttpTestServer;
using test_support::Reply;

constexpr char kName[] = "/Halvory-Win32.zip";
const std::string kBody = patterned_body(100 * 1024 + 3);
// The quotes are part of the value: an ETag travels with them, and If-Range must echo it
// unchanged.
constexpr char kEtag[] = "\"v1\"";
constexpr char kDate[] = "Tue, 01 Dec 2026 10:00:00 GMT";

Reply served(const std::string& body, std::vector<std::pair<std::string, std::string>> headers,
             bool ranges = true) {
  Reply reply{200, body, std::move(headers)};
  reply.ranges = ranges;
  return reply;
}

// GoogleTest builds a new fixture for each test, so the server's reply and log carry over only
// between the cases of one test's loop; tests that read the log clear it per case.
class RangeSessionTest : public DownloadTest {
 protected:
  std::string url() const { return server_.base_url() + kName; }
  std::string part() const { return (folder_ / "span.part").string(); }

  HttpTestServer server_;
};

// The first request has no validator to send, so its If-Range is empty. The session takes one from
// that first answer, and both later requests must carry it.
TEST_F(RangeSessionTest, RangesComeOneAfterAnotherGuardedByTheFirstAnswersValidator) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string validator;
  };
  // If-Range needs a strong validator, so a W/ tag is passed over for Last-Modified, while a
  // strong tag wins when both headers are present.
  const Case cases[] = {
      {"a strong ETag", {{"ETag", kEtag}, {"Last-Modified", kDate}}, kEtag},
      {"a weak ETag gives way to the date",
       {{"ETag", "W/\"v1\""}, {"Last-Modified", kDate}},
       kDate},
      {"a date alone", {{"Last-Modified", kDate}}, kDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set(kName, served(kBody, c.headers));
    server_.clear_requests();
    RangeSession session(url(), kBody.size(), options_);
    // Both ends are inclusive: 0 to 99 is 100 bytes, and the last range is the final 10 of 102403
    // bytes, 102393 to 102402.
    const std::pair<std::uint64_t, std::uint64_t> ranges[] = {
        {0, 99}, {5000, 70000}, {kBody.size() - 10, kBody.size() - 1}};
    for (const auto& [first, last] : ranges) {
      const RangeAnswer answer = session.fetch(first, last, part().c_str());
      ASSERT_EQ(answer.end, RangeAnswer::End::kRange) << answer.failure;
      // All three fetches write to the same part file, so an exact match also shows that nothing
      // of the previous range is left in it.
      EXPECT_EQ(test_support::file_content(part()), kBody.substr(first, last - first + 1));
    }
    const std::vector<test_support::RequestRecord> log = server_.request_log();
    // Exactly one request per fetch: no probe goes ahead of the first range.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].range, "bytes=0-99");
    EXPECT_EQ(log[0].if_range, "");
    EXPECT_EQ(log[1].if_range, c.validator);
    EXPECT_EQ(log[2].range, "bytes=" + std::to_string(kBody.size() - 10) + "-" +
                                std::to_string(kBody.size() - 1));
    EXPECT_EQ(log[2].if_range, c.validator);
  }
}

TEST_F(RangeSessionTest, AnyOtherAnswerIsOneToFallBackFrom) {
  struct Case {
    const char* name;
    Reply reply;
    std::uint64_t file_size;  // what the session takes the file's size to be
    bool body_stopped;        // the transfer ends before the whole body went
  };
  const std::string longer = kBody + std::string(4096, 'x');
  // Trickled, so that the socket's buffers cannot take the whole body
  // before the launcher has seen its head.
  Reply whole = served(kBody, {{"ETag", kEtag}}, false);
  whole.bytes_per_second = 64 * 1024;
  // The range asked is 2000 to 6000. A 1000-byte file ends before it starts. The longer file,
  // 106499 bytes, could serve it, so only the total size gives the mismatch away. Without an ETag
  // or a date, later ranges could not be tied to the same file.
  const Case cases[] = {
      {"a server that ignores ranges", whole, kBody.size(), true},
      {"a file shorter than the range (416)", served(kBody.substr(0, 1000), {{"ETag", kEtag}}),
       kBody.size(), false},
      {"a file of another size", served(longer, {{"ETag", kEtag}}), kBody.size(), false},
      {"no validator", served(kBody, {}), kBody.size(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set(kName, c.reply);
    server_.clear_requests();
    RangeSession session(url(), c.file_size, options_);
    const RangeAnswer answer = session.fetch(2000, 6000, part().c_str());
    EXPECT_EQ(answer.end, RangeAnswer::End::kNotRanged);
    EXPECT_FALSE(answer.failure.empty());
    // The fallback text keeps an absent file apart from an empty one: the part file must exist and
    // hold nothing.
    EXPECT_EQ(test_support::file_content(part()).value_or("missing"), "");
    if (c.body_stopped) {
      const std::vector<test_support::RequestRecord> log = server_.request_log();
      ASSERT_EQ(log.size(), 1u);
      // Fewer than 51201 of the 102403 bytes may have gone out, so the session has to drop the
      // connection early instead of reading the unwanted body to its end.
      EXPECT_LT(log[0].body_bytes_sent, kBody.size() / 2);
    }
  }
}

TEST_F(RangeSessionTest, AFileThatChangesHalfWayIsToldAndNothingOfItStored) {
  server_.set(kName, served(kBody, {{"ETag", kEtag}}));
  RangeSession session(url(), kBody.size(), options_);
  // This fetch gives the session its validator and leaves 1000 bytes in the part file, so the
  // empty file expected at the end shows that those are cleared as well.
  ASSERT_EQ(session.fetch(0, 999, part().c_str()).end, RangeAnswer::End::kRange);
  // The same size, another version: If-Range gets the whole new file.
  server_.set(kName, served(patterned_body(kBody.size()).replace(0, 1, "#"), {{"ETag", "\"v2\""}}));
  const RangeAnswer answer = session.fetch(1000, 1999, part().c_str());
  EXPECT_EQ(answer.end, RangeAnswer::End::kNotRanged);
  EXPECT_EQ(test_support::file_content(part()).value_or("missing"), "");
}

TEST_F(RangeSessionTest, ErrorsAndNoAnswerAreFailuresTransientOrNot) {
  struct Case {
    const char* name;
    int status;
    bool transient;
  };
  // 503 and 429 describe a state of the server that can pass, so they count as transient; 404 and
  // 403 do not. Each case gets a new session, so no earlier answer influences the verdict.
  const Case cases[] = {
      {"not found", 404, false},
      {"forbidden", 403, false},
      {"unavailable", 503, true},
      {"too many requests", 429, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set(kName, Reply{c.status, "error page", {}});
    RangeSession session(url(), kBody.size(), options_);
    const RangeAnswer answer = session.fetch(0, 99, part().c_str());
    EXPECT_EQ(answer.end, RangeAnswer::End::kFailed);
    EXPECT_EQ(answer.transient, c.transient);
  }
  // Here no status arrives to judge by, and a refused connection still has to count as transient.
  RangeSession nobody(test_support::refused_url() + kName, kBody.size(), options_);
  const RangeAnswer refused = nobody.fetch(0, 99, part().c_str());
  EXPECT_EQ(refused.end, RangeAnswer::End::kFailed);
  EXPECT_TRUE(refused.transient);
}

}  // namespace
}  // namespace download_test
