// Downloads that go on where they broke off, against the real test server on
// 127.0.0.1, whose log shows what each request asked for and how much of the
// body went out: only the rest is asked for and sent, a file that changed or
// a server without ranges starts over, and whatever the answers, the file
// stored in the end is the server's, whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download.h"
#include "download_fixture.h"
#include "download_resume.h"
#include "download_retries.h"
#include "file_content.h"
#include "http_test_server.h"
#include "listed_body.h"
#include "manifest_line.h"
#include "step_progress.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;
using launcher::DownloadResult;
using test_support::file_content;
using test_support::HttpTestServer;
using test_support::manifest_line;
using test_support::Reply;
using test_support::RequestRecord;

constexpr char kName[] = "/Halvory-Win32.zip";
// The name the manifest lists it under.
constexpr char kListedName[] = "Halvory-Win32.zip";
const std::string kBody = patterned_body(256 * 1024 + 13);
const std::string kChangedBody = patterned_body(200 * 1024 + 7) + "changed";
constexpr char kEtag[] = "\"v1\"";
constexpr char kDate[] = "Tue, 01 Dec 2026 10:00:00 GMT";

Reply served(const std::string& body, std::vector<std::pair<std::string, std::string>> headers,
             Reply::Fault fault = Reply::Fault::kNone) {
  Reply reply{200, body, std::move(headers), fault, 0};
  reply.ranges = true;
  return reply;
}

class ResumeTest : public DownloadTest {
 protected:
  void SetUp() override { options_.retry.first_pause = std::chrono::milliseconds(20); }

  std::string url() const { return server_.base_url() + kName; }

  // One download, held to the manifest line of `listed` when it is given.
  DownloadResult fetch(const std::optional<std::string>& listed = std::nullopt) {
    ::testing::internal::CaptureStderr();
    if (listed) {
      const launcher::ManifestFile line = manifest_line(kListedName, *listed);
      launcher::ListedBody check(line);
      last_ = launcher::attempt_download(url().c_str(), target_.c_str(), &check, options_);
    } else {
      last_ = launcher::attempt_download(url().c_str(), target_.c_str(), nullptr, options_);
    }
    printed_ = ::testing::internal::GetCapturedStderr();
    return last_.result;
  }

  // Leaves the first half of kBody kept, as a download cut off there does.
  void cut_at_half(const std::vector<std::pair<std::string, std::string>>& headers) {
    server_.set(kName, served(kBody, headers, Reply::Fault::kCutOff));
    ASSERT_EQ(fetch(), DownloadResult::kFailed);
    ASSERT_EQ(file_content(part_), kBody.substr(0, kBody.size() / 2));
    ASSERT_TRUE(fs::exists(record_)) << last_.failure;
    server_.clear_requests();
  }

  void expect_stored(const std::string& body) {
    const std::optional<std::string> content = file_content(target_);
    EXPECT_TRUE(content == body) << "the target holds " << content.value_or("").size() << " bytes";
    EXPECT_FALSE(fs::exists(part_));
    EXPECT_FALSE(fs::exists(record_));
  }

  HttpTestServer server_;
  const fs::path target_ = folder_ / "Halvory-Win32.zip";
  const fs::path part_ = folder_ / "Halvory-Win32.zip.part";
  const fs::path record_ = folder_ / "Halvory-Win32.zip.part.resume";
  launcher::DownloadAttempt last_;  // what the last fetch() met
  std::string printed_;             // what it wrote to standard error
};

// Two separate downloads, as in two runs: the second asks for and receives
// only the rest, whichever validator the server gives, checked or not; the
// step's count goes on from the kept bytes.
TEST_F(ResumeTest, ALaterDownloadAsksOnlyForTheRest) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string if_range;
    bool checked;
  };
  const std::vector<Case> cases = {
      {"strong ETag", {{"ETag", kEtag}}, kEtag, false},
      {"strong ETag, checked", {{"ETag", kEtag}, {"Last-Modified", kDate}}, kEtag, true},
      {"Last-Modified only", {{"Last-Modified", kDate}}, kDate, false},
      {"weak ETag and Last-Modified, checked",
       {{"ETag", "W/\"weak\""}, {"Last-Modified", kDate}},
       kDate,
       true},
  };
  const std::size_t half = kBody.size() / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cut_at_half(c.headers);
    server_.set(kName, served(kBody, c.headers));
    const launcher::ProgressScope progress(launcher::ProgressUnit::kBytes, 0);

    EXPECT_EQ(fetch(c.checked ? std::optional<std::string>(kBody) : std::nullopt),
              DownloadResult::kStored)
        << last_.failure;

    expect_stored(kBody);
    const std::vector<RequestRecord> log = server_.request_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].range, "bytes=" + std::to_string(half) + "-");
    EXPECT_EQ(log[0].if_range, c.if_range);
    EXPECT_EQ(log[0].status, 206);
    EXPECT_EQ(log[0].body_bytes_sent, kBody.size() - half);
    const launcher::ProgressSnapshot counted = launcher::progress_snapshot();
    EXPECT_EQ(counted.done, kBody.size());
    EXPECT_EQ(counted.total, kBody.size());
    EXPECT_EQ(last_.dropped_kept, 0u);
    EXPECT_EQ(printed_, "");
  }
}

// What the second download finds on the server decides whether it goes on:
// only the same file, from a server that sends ranges, does.
TEST_F(ResumeTest, StartsOverUnlessTheSameFileSendsTheRest) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> first_headers;
    Reply second;
    bool asks_for_range;
    int status;
    bool checked;
  };
  Reply no_ranges{200, kBody, {{"ETag", kEtag}}, Reply::Fault::kNone, 0};
  const std::vector<Case> cases = {
      {"the file changed",
       {{"ETag", kEtag}},
       served(kChangedBody, {{"ETag", "\"v2\""}}),
       true,
       200,
       false},
      {"the file changed, checked against its new line",
       {{"ETag", kEtag}},
       served(kChangedBody, {{"ETag", "\"v2\""}}),
       true,
       200,
       true},
      {"the file changed, by date",
       {{"Last-Modified", kDate}},
       served(kChangedBody, {{"Last-Modified", "Wed, 02 Dec 2026 10:00:00 GMT"}}),
       true,
       200,
       false},
      {"a server without ranges", {{"ETag", kEtag}}, no_ranges, true, 200, true},
      {"no validator: nothing kept", {}, served(kBody, {{"ETag", kEtag}}), false, 200, true},
      {"only a weak ETag: nothing kept",
       {{"ETag", "W/\"weak\""}},
       served(kBody, {{"ETag", kEtag}}),
       false,
       200,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set(kName, served(kBody, c.first_headers, Reply::Fault::kCutOff));
    ASSERT_EQ(fetch(), DownloadResult::kFailed);
    EXPECT_EQ(fs::exists(part_), c.asks_for_range) << "a part is kept only with a validator";
    server_.clear_requests();
    server_.set(kName, c.second);

    EXPECT_EQ(fetch(c.checked ? std::optional<std::string>(c.second.body) : std::nullopt),
              DownloadResult::kStored)
        << last_.failure;

    expect_stored(c.second.body);
    const std::vector<RequestRecord> log = server_.request_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].range.empty(), !c.asks_for_range);
    EXPECT_EQ(log[0].status, c.status);
    EXPECT_EQ(log[0].body_bytes_sent, c.second.body.size());
  }
}

// An answer to the range that cannot go on from the kept part drops it, and
// the same download asks once more for the whole file; the check then judges
// only that.
TEST_F(ResumeTest, AnAnswerThatIsNotTheRestStartsOverAtOnce) {
  const std::size_t half = kBody.size() / 2;
  const std::string size = std::to_string(kBody.size());
  const std::string rest_range =
      "bytes " + std::to_string(half) + "-" + std::to_string(kBody.size() - 1) + "/" + size;
  struct Case {
    const char* name;
    Reply answer;
  };
  const std::vector<Case> cases = {
      {"416", Reply{416, "", {{"Content-Range", "bytes */" + size}}, Reply::Fault::kNone, 0}},
      {"206 from the start",
       Reply{206,
             kBody,
             {{"Content-Range", "bytes 0-" + std::to_string(kBody.size() - 1) + "/" + size}},
             Reply::Fault::kNone,
             0}},
      {"206 from elsewhere",
       Reply{206,
             kBody.substr(half + 1),
             {{"Content-Range", "bytes " + std::to_string(half + 1) + "-" +
                                    std::to_string(kBody.size() - 1) + "/" + size}},
             Reply::Fault::kNone,
             0}},
      {"206 of another size", Reply{206,
                                    kBody.substr(half),
                                    {{"Content-Range", "bytes " + std::to_string(half) + "-" +
                                                           std::to_string(kBody.size() - 1) + "/" +
                                                           std::to_string(kBody.size() + 1)}},
                                    Reply::Fault::kNone,
                                    0}},
      {"206 of another ETag", Reply{206,
                                    kBody.substr(half),
                                    {{"Content-Range", rest_range}, {"ETag", "\"v2\""}},
                                    Reply::Fault::kNone,
                                    0}},
      {"206 without Content-Range", Reply{206, kBody.substr(half), {}, Reply::Fault::kNone, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cut_at_half({{"ETag", kEtag}});
    server_.set(kName, served(kBody, {{"ETag", kEtag}}));
    server_.set_next(kName, c.answer);

    EXPECT_EQ(fetch(kBody), DownloadResult::kStored) << last_.failure;

    expect_stored(kBody);
    const std::vector<RequestRecord> log = server_.request_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].range, "bytes=" + std::to_string(half) + "-");
    EXPECT_EQ(log[1].range, "") << "the second request is for the whole file";
    EXPECT_EQ(last_.dropped_kept, half) << "the attempt tells that it started over";
    EXPECT_EQ(last_.resumed_from, 0u);
    EXPECT_EQ(printed_, "");
  }
}

// A record that cannot be trusted costs only a new start: nothing is asked
// by range, and the whole file is stored.
TEST_F(ResumeTest, AGarbledOrMissingRecordStartsOver) {
  const std::string size = std::to_string(kBody.size());
  const std::string good_validator = std::string("validator ") + kEtag + "\n";
  struct Case {
    const char* name;
    std::optional<std::string> record;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"cut short", good_validator + "size " + size},
      {"another key", std::string("etag ") + kEtag + "\nsize " + size + "\n"},
      {"size not a number", good_validator + "size 12x\n"},
      {"size 0", good_validator + "size 0\n"},
      {"size beyond 64 bits", good_validator + "size 99999999999999999999\n"},
      {"size no larger than the part",
       good_validator + "size " + std::to_string(kBody.size() / 2) + "\n"},
      {"a control character in the validator", "validator \"v\r1\"\nsize " + size + "\n"},
      {"a line too many", good_validator + "size " + size + "\nmore\n"},
      {"binary noise", patterned_body(300)},
      {"a validator longer than any server's",
       "validator \"" + std::string(launcher::kLongestValidator, 'v') + "\"\nsize " + size + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_whole(part_, kBody.substr(0, kBody.size() / 2));
    fs::remove(record_);
    if (c.record)
      write_whole(record_, *c.record);
    EXPECT_EQ(launcher::kept_part_bytes(target_.c_str()), 0u);
    server_.clear_requests();
    server_.set(kName, served(kBody, {{"ETag", kEtag}}));

    EXPECT_EQ(fetch(), DownloadResult::kStored) << last_.failure;

    expect_stored(kBody);
    const std::vector<RequestRecord> log = server_.request_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].range, "");
  }
}

// The kept bytes are part of the file that is checked: one that changed on
// the disk fails the whole file's hash, and a failed or final answer takes
// the part and its record away.
TEST_F(ResumeTest, OnlyATransientFailureKeepsThePart) {
  cut_at_half({{"ETag", kEtag}});
  EXPECT_EQ(launcher::kept_part_bytes(target_.c_str()), kBody.size() / 2);

  server_.set(kName, Reply{503, "busy\n", {}, Reply::Fault::kNone, 0});
  EXPECT_EQ(fetch(kBody), DownloadResult::kFailed);
  EXPECT_TRUE(fs::exists(part_) && fs::exists(record_)) << "503 is transient";

  std::string changed = *file_content(part_);
  changed[10] = static_cast<char>(changed[10] ^ 1);
  write_whole(part_, changed);
  server_.set(kName, served(kBody, {{"ETag", kEtag}}));
  EXPECT_EQ(fetch(kBody), DownloadResult::kFailed);
  EXPECT_NE(last_.failure.find("hash"), std::string::npos) << last_.failure;
  EXPECT_FALSE(fs::exists(target_));
  EXPECT_FALSE(fs::exists(part_));
  EXPECT_FALSE(fs::exists(record_));

  cut_at_half({{"ETag", kEtag}});
  server_.remove(kName);
  EXPECT_EQ(fetch(kBody), DownloadResult::kFailed);
  EXPECT_NE(last_.failure.find("404"), std::string::npos) << last_.failure;
  EXPECT_FALSE(fs::exists(part_)) << "404 is final";
  EXPECT_FALSE(fs::exists(record_));
}

// Within one run: a connection that breaks again and again, further each
// time, still brings the file, even when it breaks more often than there
// are retries; every byte of it is sent once.
TEST_F(ResumeTest, AConnectionCutAgainAndAgainCompletesWithinTheRun) {
  for (const int cuts : {3, 9}) {
    SCOPED_TRACE(std::to_string(cuts) + " cuts");
    server_.clear_requests();
    Reply cut_often = served(kBody, {{"ETag", kEtag}});
    cut_often.cut_after_bytes = kBody.size() / cuts - 1;
    server_.set(kName, cut_often);
    const launcher::ManifestFile line = manifest_line(kListedName, kBody);
    const launcher::DownloadAttempt attempt = launcher::fetch_retrying(
        url().c_str(), target_.c_str(),
        [&line] { return std::make_unique<launcher::ListedBody>(line); }, options_);

    EXPECT_EQ(attempt.result, DownloadResult::kStored) << attempt.failure;
    expect_stored(kBody);
    const std::vector<RequestRecord> log = server_.request_log();
    ASSERT_EQ(static_cast<int>(log.size()), cuts + 1);
    std::size_t sent = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].range, i == 0 ? "" : "bytes=" + std::to_string(sent) + "-") << i;
      sent += log[i].body_bytes_sent;
    }
    EXPECT_EQ(sent, kBody.size());
    EXPECT_EQ(attempt.resumed_from, kBody.size() - log.back().body_bytes_sent);
  }
}

// A transfer that never gets further than before still ends after the
// retries, as every other transient failure does.
TEST_F(ResumeTest, CutsThatGetNoFurtherEndAfterTheRetries) {
  Reply cut_early{200, kBody, {{"ETag", kEtag}}, Reply::Fault::kNone, 0};
  cut_early.cut_after_bytes = 1000;  // and no ranges: every attempt starts over
  server_.set(kName, cut_early);
  const launcher::DownloadAttempt attempt =
      launcher::fetch_retrying(url().c_str(), target_.c_str(), nullptr, options_);
  EXPECT_EQ(attempt.result, DownloadResult::kFailed);
  EXPECT_EQ(static_cast<int>(server_.request_log().size()), launcher::kDownloadRetries + 1);
  EXPECT_FALSE(fs::exists(target_));
}

// A whole file that its kept bytes spoil is refused, yet the server's file
// may be good: the same call asks for it once more from the first byte, with
// a fresh check, and stores it. The kept part is larger than the piece the
// check is handed at a time, so a part cut short is read back half-way.
class FreshStartTest : public ResumeTest {
 protected:
  // Leaves the first kKept bytes of `body` as a part with its record.
  void keep(const std::string& prefix, const std::string& validator) {
    write_whole(part_, prefix);
    write_whole(record_, "validator " + validator + "\nsize " + std::to_string(kSize) + "\n");
    ASSERT_EQ(launcher::kept_part_bytes(target_.c_str()), kKept);
  }

  launcher::DownloadAttempt fetch_listed(const std::string& listed) {
    const launcher::ManifestFile line = manifest_line(kListedName, listed);
    return launcher::fetch_retrying(
        url().c_str(), target_.c_str(),
        [&line] { return std::make_unique<launcher::ListedBody>(line); }, options_);
  }

  std::vector<std::string> ranges_asked() const {
    std::vector<std::string> ranges;
    for (const RequestRecord& record : server_.request_log()) ranges.push_back(record.range);
    return ranges;
  }

  static constexpr std::size_t kSize = 3 * 1024 * 1024 + 13;
  static constexpr std::size_t kKept = 2 * 1024 * 1024 + 5;
  const std::string body_ = patterned_body(kSize);
  const std::string kept_range_ = "bytes=" + std::to_string(kKept) + "-";
};

std::string flipped(std::string text, std::size_t at) {
  text[at] = static_cast<char>(text[at] ^ 1);
  return text;
}

// The rest of `body` from kKept, as a 206 with `headers` besides its range.
Reply rest_of(const std::string& body, std::size_t from,
              std::vector<std::pair<std::string, std::string>> headers) {
  headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                            std::to_string(body.size() - 1) + "/" +
                                            std::to_string(body.size()));
  return Reply{206, body.substr(from), std::move(headers), Reply::Fault::kNone, 0};
}

TEST_F(FreshStartTest, AKeptPartThatSpoilsTheFileIsFetchedOnceMoreFromTheFirstByte) {
  const char* const kNewDate = "Wed, 02 Dec 2026 10:00:00 GMT";
  // The server's file changed in its first part since the part was kept.
  const std::string newer = flipped(body_, kKept / 3);
  struct Case {
    const char* name;
    std::string kept;
    std::string validator;
    std::optional<Reply> first_answer;  // else the file's own
    Reply file;
  };
  Reply truncating = served(body_, {{"ETag", kEtag}});
  const fs::path part = part_;
  truncating.on_request = [part] { fs::resize_file(part, kKept * 3 / 4); };
  const std::vector<Case> cases = {
      {"kept bytes changed on the disk", flipped(body_.substr(0, kKept), 10), kEtag, std::nullopt,
       served(body_, {{"ETag", kEtag}})},
      {"a server that ignored If-Range sent the rest of its new file", body_.substr(0, kKept),
       kDate, rest_of(newer, kKept, {{"Last-Modified", kNewDate}}),
       served(newer, {{"Last-Modified", kNewDate}})},
      {"the part cut short by another writer while the answer was awaited", body_.substr(0, kKept),
       kEtag, truncating, served(body_, {{"ETag", kEtag}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.clear_requests();
    keep(c.kept, c.validator);
    server_.set(kName, c.file);
    if (c.first_answer)
      server_.set_next(kName, *c.first_answer);

    const launcher::DownloadAttempt attempt = fetch_listed(c.file.body);

    EXPECT_EQ(attempt.result, DownloadResult::kStored) << attempt.failure;
    expect_stored(c.file.body);
    EXPECT_EQ(ranges_asked(), (std::vector<std::string>{kept_range_, ""}));
    EXPECT_EQ(server_.request_log().back().status, 200);
    EXPECT_EQ(attempt.resumed_from, 0u);
  }
}

// A server whose own file is bad fails after the one fresh start, also when
// that start is cut off and resumed: the whole is refused again, and no
// further start follows.
TEST_F(FreshStartTest, AServerThatKeepsSendingABadFileFailsAfterOneFreshStart) {
  const std::string bad = flipped(body_, kKept + 100);
  Reply cut = served(bad, {{"ETag", kEtag}}, Reply::Fault::kCutOff);
  struct Case {
    const char* name;
    std::vector<Reply> answers;  // ahead of the file's own
    std::vector<std::string> ranges;
  };
  const std::vector<Case> cases = {
      {"every answer is the bad file", {}, {kept_range_, ""}},
      {"the fresh start is cut off half-way",
       {served(bad, {{"ETag", kEtag}}), cut},
       {kept_range_, "", "bytes=" + std::to_string(kSize / 2) + "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.clear_requests();
    keep(body_.substr(0, kKept), kEtag);
    server_.set(kName, served(bad, {{"ETag", kEtag}}));
    for (const Reply& answer : c.answers) server_.set_next(kName, answer);

    const launcher::DownloadAttempt attempt = fetch_listed(body_);

    EXPECT_EQ(attempt.result, DownloadResult::kFailed);
    EXPECT_TRUE(attempt.refused) << attempt.failure;
    EXPECT_EQ(ranges_asked(), c.ranges);
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_FALSE(fs::exists(part_));
    EXPECT_FALSE(fs::exists(record_));
  }
}

}  // namespace
}  // namespace download_test
