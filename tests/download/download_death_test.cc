// The fatal stop of the download: a local file that cannot be created ends
// the process, as does a write callback without its target; the body of an
// answer that is not stored never comes near the disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "body_writer.h"
#include "download.h"
#include "download_fixture.h"
#include "fatal_stop.h"
#include "http_test_server.h"
#include "util/panic.h"

namespace download_test {
namespace {

using test_support::HttpTestServer;
using test_support::Reply;

// Nothing but the PANIC line: the stop says nothing else first.
const std::string kPanicLine = test_support::fatal_stop("", "src/launcher/transfer/body_writer.cc");

class DownloadDeathTest : public DownloadTest {
 protected:
  // The server runs threads; a plain fork() would copy them half-way.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DownloadDeathTest, StopsWhenTheTargetCannotBeCreated) {
  write_whole(folder_ / "a file", "not a folder");
  for (const std::filesystem::path& target : {folder_ / "missing folder" / "Halvory-Win32.zip",
                                              folder_ / "a file" / "Halvory-Win32.zip"}) {
    SCOPED_TRACE(target);
    EXPECT_EXIT(
        {
          HttpTestServer server;
          server.set("/Halvory-Win32.zip", Reply{200, "body", {}, Reply::Fault::kNone, 0});
          download_file((server.base_url() + "/Halvory-Win32.zip").c_str(), target.c_str(),
                        options_);
        },
        ::testing::ExitedWithCode(util::kPanicExitStatus), kPanicLine);
  }
}

// Were the body of a redirect or an error written anywhere, even to a
// temporary file, this target would stop the process.
TEST_F(DownloadDeathTest, BodiesOfOtherAnswersAreNeverWritten) {
  const std::filesystem::path target = folder_ / "missing folder" / "Halvory-Win32.zip";
  for (const Reply& reply : {Reply{302, "moved", {{"Location", "/x"}}, Reply::Fault::kNone, 0},
                             Reply{418, "short and stout", {}, Reply::Fault::kNone, 0}}) {
    SCOPED_TRACE(reply.status);
    EXPECT_EXIT(
        {
          HttpTestServer server;
          server.set("/Halvory-Win32.zip", reply);
          const launcher::DownloadAttempt attempt =
              launcher::attempt_download((server.base_url() + "/Halvory-Win32.zip").c_str(),
                                         target.c_str(), nullptr, options_);
          // The reason, where the death test can read it.
          std::fputs(attempt.failure.c_str(), stderr);
          std::exit(attempt.result == launcher::DownloadResult::kStored ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), std::to_string(reply.status));
  }
}

TEST_F(DownloadDeathTest, WriteCallbackWithoutItsTargetStops) {
  char data[] = "body";
  EXPECT_EXIT(write_body_to_file(data, 1, 4, nullptr),
              ::testing::ExitedWithCode(util::kPanicExitStatus), kPanicLine);
}

}  // namespace
}  // namespace download_test
