// Downloads held to a manifest line or a size cap, against real servers on
// 127.0.0.1: only the listed bytes replace a file, a body that goes on beyond
// its limit is stopped at once (also one that never ends), and the hash
// computed on its own thread is the hash of the bytes, however they arrive.
#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "background_hasher.h"
#include "download.h"
#include "download_fixture.h"
#include "endless_server.h"
#include "file_content.h"
#include "http_test_server.h"
#include "listed_body.h"
#include "loopback_serving.h"
#include "manifest_line.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;
using launcher::DownloadResult;
using test_support::file_content;
using test_support::HttpTestServer;
using test_support::manifest_line;
using test_support::Reply;

constexpr char kName[] = "/Halvory-Win32.zip";
// The name the manifest lists it under.
constexpr char kListedName[] = "Halvory-Win32.zip";
const std::string kEarlier = "the earlier content of this file\n";
// Beyond the socket buffers of both ends and libcurl's receive buffer, no
// byte of a stopped body is in flight; an endless body that was not stopped
// runs on to EndlessServer::kGiveUpBytes.
constexpr std::uint64_t kInFlightBytes = 64ull * 1024 * 1024;

launcher::FileDigest digest_of(const std::string& bytes) {
  launcher::FileHasher hasher;
  hasher.update(bytes.data(), bytes.size());
  return hasher.finish();
}

// The hash on its own thread against the hash in one piece, for pieces that
// fall inside, on and across the hasher's blocks, and for more blocks than it
// queues.
TEST(BackgroundHasherTest, GivesTheDigestOfTheBytesHoweverTheyArePieced) {
  constexpr std::size_t kBlock = launcher::BackgroundHasher::kBlockBytes;
  const std::size_t many = (launcher::BackgroundHasher::kQueuedBlocks + 3) * kBlock + 17;
  struct Case {
    const char* name;
    std::size_t total;
    std::size_t piece;
  };
  const std::vector<Case> cases = {
      {"nothing", 0, 1},
      {"one byte", 1, 1},
      {"one block exactly", kBlock, kBlock},
      {"one block and a byte", kBlock + 1, kBlock},
      {"odd pieces across blocks", 3 * kBlock + 5, 65537},
      {"one piece larger than every queued block", many, many},
      {"small pieces beyond the queue", many, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = patterned_body(c.total);
    launcher::BackgroundHasher hasher;
    for (std::size_t at = 0; at < bytes.size(); at += c.piece)
      hasher.update(bytes.data() + at, std::min(c.piece, bytes.size() - at));
    const launcher::FileDigest digest = hasher.finish();
    const launcher::FileDigest expected = digest_of(bytes);
    EXPECT_EQ(digest.size, expected.size);
    EXPECT_EQ(digest.hash, expected.hash);
  }
}

TEST(BackgroundHasherTest, EndsWithBlocksStillQueued) {
  const std::string bytes = patterned_body(launcher::BackgroundHasher::kBlockBytes);
  launcher::BackgroundHasher hasher;
  for (std::size_t i = 0; i < launcher::BackgroundHasher::kQueuedBlocks + 2; ++i)
    hasher.update(bytes.data(), bytes.size());
  // Destroyed without finish(): must neither hang nor leave its thread.
}

class CheckedDownloadTest : public DownloadTest {
 protected:
  DownloadResult fetch(const std::string& url, launcher::BodyCheck& check) {
    ::testing::internal::CaptureStderr();
    last_ = launcher::attempt_download(url.c_str(), target_.c_str(), &check, options_);
    printed_ = ::testing::internal::GetCapturedStderr();
    return last_.result;
  }

  void expect_untouched_after_failure() {
    // Not printed whole: after a failure it may be very large.
    const std::optional<std::string> content = file_content(target_);
    EXPECT_TRUE(content == kEarlier)
        << "the target holds " << content.value_or("").size() << " bytes";
    EXPECT_FALSE(fs::exists(target_.string() + ".part"));
    EXPECT_EQ(printed_, "") << "the reason is told in the result only";
  }

  const fs::path target_ = folder_ / "Halvory-Win32.zip";
  launcher::DownloadAttempt last_;  // what the last fetch() met
  std::string printed_;             // what it wrote to standard error
};

TEST_F(CheckedDownloadTest, StoresOnlyTheListedBytes) {
  const std::string listed = patterned_body(3 * 1024 * 1024 + 11);
  std::string one_byte_changed = listed;
  one_byte_changed[listed.size() / 2] ^= 0x20;
  struct Case {
    const char* name;
    std::string served;
    std::string listed;
    bool stores;
    const char* diagnostic;
  };
  const std::vector<Case> cases = {
      {"the listed bytes", listed, listed, true, ""},
      {"one byte changed", one_byte_changed, listed, false, "hash"},
      // A declared length that is not the line's is refused before the body.
      {"one byte short", listed.substr(0, listed.size() - 1), listed, false, "the answer declares"},
      {"one byte more", listed + "!", listed, false, "the answer declares"},
      {"twice as long", listed + listed, listed, false, "the answer declares"},
      {"empty where bytes are listed", "", listed, false, "0 bytes arrived"},
      {"empty where nothing is listed", "", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_whole(target_, kEarlier);
    HttpTestServer server;
    server.set(kName, Reply{200, c.served, {}, Reply::Fault::kNone, 0});
    const launcher::ManifestFile line = manifest_line(kListedName, c.listed);
    launcher::ListedBody check(line);

    const DownloadResult result = fetch(server.base_url() + kName, check);

    if (c.stores) {
      EXPECT_EQ(result, DownloadResult::kStored) << last_.failure;
      EXPECT_EQ(file_content(target_), c.served) << "an empty listed file replaces the earlier";
      EXPECT_EQ(last_.failure, "");
    } else {
      EXPECT_EQ(result, DownloadResult::kFailed);
      expect_untouched_after_failure();
      EXPECT_NE(last_.failure.find(c.diagnostic), std::string::npos) << last_.failure;
    }
  }
}

// A server that sends without end fills neither the disk nor the memory: the
// transfer stops once the body outgrows its limit, by the line or the cap.
TEST_F(CheckedDownloadTest, StopsABodyThatNeverEnds) {
  const std::string listed = patterned_body(100000);
  const launcher::ManifestFile line = manifest_line(kListedName, listed);
  launcher::ListedBody listed_check(line);
  launcher::ByteCap cap(64 * 1024);
  for (launcher::BodyCheck* check : {static_cast<launcher::BodyCheck*>(&listed_check),
                                     static_cast<launcher::BodyCheck*>(&cap)}) {
    write_whole(target_, kEarlier);
    EndlessServer server;

    EXPECT_EQ(fetch(server.base_url() + kName, *check), DownloadResult::kFailed);

    expect_untouched_after_failure();
    EXPECT_NE(last_.failure.find("more than the"), std::string::npos) << last_.failure;
    EXPECT_LT(server.sent_bytes(), kInFlightBytes);
  }
}

// An answer that declares far more than the file can hold is the server's
// fault, told before a byte is written and never taken for a full disk: the
// volume here has room for the listed file only.
TEST_F(CheckedDownloadTest, ADeclaredLengthBeyondTheFileIsRefusedBeforeTheDisk) {
  constexpr std::uint64_t kPetabyte = std::uint64_t{1} << 50;
  const std::string listed = patterned_body(100000);
  const launcher::ManifestFile line = manifest_line(kListedName, listed);
  options_.free_space = [&listed](const fs::path&) { return listed.size() + 1000; };
  httplib::Server server;
  server.Get(kName, [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        kPetabyte, "application/octet-stream",
        [](std::size_t, std::size_t, httplib::DataSink& sink) { return sink.write("PK", 2); });
  });
  const test_support::LoopbackServing serving(server, "http");
  launcher::ListedBody listed_check(line);
  launcher::ByteCap cap(64 * 1024);
  for (launcher::BodyCheck* check : {static_cast<launcher::BodyCheck*>(&listed_check),
                                     static_cast<launcher::BodyCheck*>(&cap)}) {
    write_whole(target_, kEarlier);

    EXPECT_EQ(fetch(serving.base_url() + kName, *check), DownloadResult::kFailed);

    expect_untouched_after_failure();
    EXPECT_FALSE(last_.shortage) << "taken for a full disk";
    EXPECT_TRUE(last_.refused);
    EXPECT_NE(last_.failure.find("the answer declares " + std::to_string(kPetabyte) + " bytes"),
              std::string::npos)
        << last_.failure;
  }
}

TEST_F(CheckedDownloadTest, CapLetsABodyWithinItThrough) {
  const std::string body = patterned_body(64 * 1024);
  for (const std::string& served : {body, std::string()}) {
    write_whole(target_, kEarlier);
    HttpTestServer server;
    server.set(kName, Reply{200, served, {}, Reply::Fault::kNone, 0});
    launcher::ByteCap cap(body.size());
    EXPECT_EQ(fetch(server.base_url() + kName, cap), DownloadResult::kStored) << last_.failure;
    EXPECT_EQ(file_content(target_), served);
  }
}

}  // namespace
}  // namespace download_test
