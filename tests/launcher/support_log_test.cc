// The support log's writer on real files: lines appended whole, the oldest
// half dropped at a line boundary once the file passes its limit, and a log
// that cannot be written (a folder of that name, a full disk, a read-only
// folder) passed over without a sound. And the quoting that keeps every
// line on one line.
#include "support_log.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "current_folder_guard.h"
#include "download_log_lines.h"
#include "file_content.h"
#include "support_log_lines.h"
#include "temp_dir.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::file_content;

constexpr std::size_t kLineBytes = 100;

// Line `n` of an old log, exactly kLineBytes with its line feed.
std::string numbered_line(std::size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "line %07zu ", n);
  std::string line = text;
  line.resize(kLineBytes - 1, 'x');
  return line + '\n';
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start + 1));
  EXPECT_EQ(start, text.size()) << "the log ends inside a line";
  return lines;
}

TEST(SupportLogTest, AppendsWholeLinesOnlyWhileASessionLives) {
  test_support::TempDir dir;
  const fs::path log = dir.path() / "brindellauncher.log";
  launcher::support_log("before any session");
  {
    const launcher::SupportLogSession session(log);
    launcher::support_log("first");
    launcher::support_log("second");
  }
  launcher::support_log("after the session");
  EXPECT_EQ(file_content(log), "first\nsecond\n");
}

// The client runs in another folder, and the run's last line comes after it.
TEST(SupportLogTest, StaysInTheFolderItWasOpenedIn) {
  test_support::TempDir dir;
  fs::create_directory(dir.path() / "elsewhere");
  test_support::CurrentFolderGuard in(dir.path());
  const launcher::SupportLogSession session("brindellauncher.log");
  test_support::CurrentFolderGuard moved(dir.path() / "elsewhere");
  launcher::support_log("after moving");
  EXPECT_EQ(file_content(dir.path() / "brindellauncher.log"), "after moving\n");
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "brindellauncher.log"));
}

TEST(SupportLogTest, PastItsLimitKeepsTheNewestHalfInWholeLines) {
  test_support::TempDir dir;
  const fs::path log = dir.path() / "brindellauncher.log";
  const std::size_t old_lines = launcher::kSupportLogMaxBytes / kLineBytes;
  {
    std::ofstream out(log, std::ios::binary);
    for (std::size_t n = 0; n < old_lines; ++n) out << numbered_line(n);
  }
  // Up to the limit nothing goes.
  const std::string short_line(launcher::kSupportLogMaxBytes - old_lines * kLineBytes - 1, 's');
  launcher::append_to_log(log, short_line);
  ASSERT_EQ(fs::file_size(log), launcher::kSupportLogMaxBytes);

  launcher::append_to_log(log, "newest");

  const std::string text = file_content(log).value_or("");
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 3u);
  const std::size_t whole = launcher::kSupportLogMaxBytes + 7;
  EXPECT_LE(text.size(), whole / 2);
  EXPECT_GT(text.size(), whole / 2 - kLineBytes) << "more than the oldest half went";
  EXPECT_EQ(lines.back(), "newest\n");
  EXPECT_EQ(lines[lines.size() - 2], short_line + '\n');
  // The old lines that stay are whole and follow each other up to the end.
  const std::size_t first = old_lines - (lines.size() - 2);
  for (std::size_t i = 0; i + 2 < lines.size(); ++i)
    ASSERT_EQ(lines[i], numbered_line(first + i)) << "line " << i;
  EXPECT_FALSE(fs::exists(dir.path() / "brindellauncher.log.part"));
}

// A read-only view of `folder`: a read-only bind mount in a mount namespace
// of this thread's own (root writes through permissions), or else the
// permissions themselves. `refused` says why neither could be had.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& folder) : folder_(folder) {
    if (geteuid() != 0) {
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
      chmodded_ = true;
      return;
    }
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      return;
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return;
    mounted_ = true;
    read_only_ =
        mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyFolder() {
    if (mounted_)
      umount2(folder_.c_str(), MNT_DETACH);
    if (chmodded_)
      fs::permissions(folder_, fs::perms::owner_all);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool ready() const { return chmodded_ || read_only_; }

 private:
  fs::path folder_;
  bool chmodded_ = false;
  bool mounted_ = false;
  bool read_only_ = false;
};

struct Unwritable {
  const char* name;
  // Makes the log at `log` unwritable; false when this machine cannot.
  std::function<void(const fs::path& log)> make;
  std::function<void(const fs::path& log)> expect_after;
};

std::vector<Unwritable> unwritable_logs() {
  return {
      {"a_folder_of_that_name", [](const fs::path& log) { fs::create_directory(log); },
       [](const fs::path& log) {
         EXPECT_TRUE(fs::is_directory(log));
         EXPECT_TRUE(fs::is_empty(log));
       }},
      // Every write to /dev/full fails as on a full disk.
      {"a_full_disk", [](const fs::path& log) { fs::create_symlink("/dev/full", log); },
       [](const fs::path& log) { EXPECT_TRUE(fs::is_symlink(log)); }},
  };
}

TEST(SupportLogTest, LogThatCannotBeWrittenIsPassedOver) {
  for (const Unwritable& c : unwritable_logs()) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const fs::path log = dir.path() / "brindellauncher.log";
    c.make(log);
    {
      const launcher::SupportLogSession session(log);
      for (int i = 0; i < 3; ++i) launcher::support_log(std::string(1000, 'x'));
    }
    c.expect_after(log);
    EXPECT_FALSE(fs::exists(dir.path() / "brindellauncher.log.part"));
  }
}

// Past its limit in a folder that has become read-only: neither the line nor
// the trimming can be written, and the log stays as it was.
TEST(SupportLogTest, LogInAReadOnlyFolderStaysAsItWas) {
  test_support::TempDir dir;
  const fs::path folder = dir.path() / "working";
  fs::create_directory(folder);
  const fs::path log = folder / "brindellauncher.log";
  const std::string old(launcher::kSupportLogMaxBytes, '\n');
  std::ofstream(log, std::ios::binary) << old;
  const fs::path absent = folder / "another.log";

  ReadOnlyFolder read_only(folder);
  if (!read_only.ready())
    GTEST_SKIP() << "this machine cannot make a folder read-only for this user";
  launcher::append_to_log(log, "a line past the limit");
  launcher::append_to_log(absent, "a line into a folder that cannot take a file");

  EXPECT_EQ(file_content(log), old);
  EXPECT_FALSE(fs::exists(absent));
  EXPECT_FALSE(fs::exists(folder / "brindellauncher.log.part"));
}

struct Quoting {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(SupportLogLinesTest, QuotesOutsideTextOnOneLine) {
  const std::vector<Quoting> cases = {
      {"plain", "Could not download latest version.", "\"Could not download latest version.\""},
      {"line_feeds", "Could not check.\nPlease try again later.\r\n",
       "\"Could not check.\\nPlease try again later.\\r\\n\""},
      {"quotes_and_backslashes", "say \"C:\\Halvory\"", "\"say \\\"C:\\\\Halvory\\\"\""},
      {"other_controls", std::string("a\tb\x01\x7f", 5) + std::string(1, '\0'),
       "\"a\\tb\\x01\\x7f\\x00\""},
      {"utf8_kept", "123 of 457 MB \xc2\xb7 5.6 MB/s", "\"123 of 457 MB \xc2\xb7 5.6 MB/s\""},
      {"empty", "", "\"\""},
  };
  for (const Quoting& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(launcher::quoted(c.text), c.expected);
  }
}

TEST(SupportLogLinesTest, AnAttemptSaysWhereItResumedAndWhatTheServerAnswered) {
  launcher::DownloadAttempt resumed;
  resumed.result = launcher::DownloadResult::kStored;
  resumed.status = 206;
  resumed.bytes_received = 500;
  resumed.resumed_from = 1500;
  EXPECT_EQ(
      launcher::attempt_line("http://h/f.zip", 2, 5, resumed, std::chrono::milliseconds(1234)),
      "attempt 2 (of at most 5) at \"http://h/f.zip\": HTTP 206, 500 bytes received, "
      "resumed at byte 1500, 1.234 s, stored");

  launcher::DownloadAttempt unanswered;
  unanswered.result = launcher::DownloadResult::kNoAnswer;
  unanswered.failure = "Connection refused";
  EXPECT_EQ(
      launcher::attempt_line("http://h/f.zip", 1, 5, unanswered, std::chrono::milliseconds(7)),
      "attempt 1 (of at most 5) at \"http://h/f.zip\": no HTTP answer, 0 bytes received, "
      "from the start, 0.007 s, failed: \"Connection refused\"");

  launcher::DownloadAttempt started_over;
  started_over.result = launcher::DownloadResult::kStored;
  started_over.status = 200;
  started_over.bytes_received = 2000;
  started_over.dropped_kept = 1500;
  EXPECT_EQ(
      launcher::attempt_line("http://h/f.zip", 3, 5, started_over, std::chrono::milliseconds(20)),
      "attempt 3 (of at most 5) at \"http://h/f.zip\": HTTP 200, 2000 bytes received, "
      "from the start, as the server did not send the rest of the 1500 bytes kept, 0.020 s, "
      "stored");
}

}  // namespace
}  // namespace launcher_test
