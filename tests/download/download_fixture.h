// What the download tests share: a fresh folder per test, whole-file writes
// and a count of the descriptors the process holds.
#ifndef BRINDEL_TESTS_DOWNLOAD_DOWNLOAD_FIXTURE_H_
#define BRINDEL_TESTS_DOWNLOAD_DOWNLOAD_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_options.h"
#include "temp_dir.h"

namespace download_test {

void write_whole(const std::filesystem::path& path, const std::string& content);
int open_descriptor_count();
// A body that no shifted or truncated copy of itself matches.
std::string patterned_body(std::size_t size);

// The launcher's own options but for time-outs short enough that a transfer
// that hangs fails the test instead of holding it up for minutes.
launcher::RunOptions short_timeouts();

// Each test gets a folder of its own (tests run in parallel) and options of
// its own to download with, short_timeouts() until it changes them.
class DownloadTest : public ::testing::Test {
 protected:
  const test_support::TempDir temp_;
  const std::filesystem::path folder_ = temp_.path();
  launcher::RunOptions options_ = short_timeouts();
};

}  // namespace download_test

#endif  // BRINDEL_TESTS_DOWNLOAD_DOWNLOAD_FIXTURE_H_
