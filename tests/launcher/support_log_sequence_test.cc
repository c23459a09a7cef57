// The support log of whole runs against a real HTTP server: what a good run,
// a failed one, one that tried again and one that verifies write into
// "brindellauncher.log" in the working folder; and a log that cannot be
// written leaves a run exactly as it is with one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "distribution_names.h"
#include "download_retries.h"
#include "expected_texts.h"
#include "file_content.h"
#include "launcher_fixture.h"
#include "launcher_sequence.h"
#include "sequence_run.h"
#include "signed_distribution.h"
#include "test_data.h"
#include "utc_time_text.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::file_content;
using test_support::Reply;
using test_support::ZipEntry;

using test_support::kMessageCannotVerify;
using test_support::kMessageNoPackage;

// Sets only the status and the body; a test that needs headers, as the busy server with its
// Retry-After does, adds them to the returned object.
Reply reply(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The scripted user interface, also told of every caption change: the
// moment a download waits to try again.
struct Outcome {
  int exit_code = -1;
  std::vector<std::string> alerts;
  std::vector<std::string> questions;
  std::vector<std::string> requests;
  std::optional<std::string> record;
};

// Each test starts with a server that has everything a good run asks for, and changes only the
// reply it is about. run() gives back what the user and the server saw, log_lines() what was
// written, and the tests hold the two against each other.
class SupportLogSequenceTest : public ::testing::Test {
 protected:
  // Also called by hand at the end of each round of UnwritableSupportLogTest, so it has to set
  // again whatever reply a round may have replaced, the package archive above all.
  void SetUp() override {
    f.server().set(kLauncherVersionPath, reply(200, "3\n"));
    f.server().set(kPackageVersionPath, reply(200, "v2\n"));
    f.serve_package("v2\n", Archive::kGood);
    f.serve_archive(kSharewarePath, Archive::kGood, f.shareware_zip());
  }

  // Built with the arguments SetUp() serves, so that a test can compare its size with the byte
  // count in the log.
  std::string package_zip() const { return f.package_zip("v2\n", Archive::kGood); }
  std::string url(const char* path) { return f.server().base_url() + path; }
  fs::path log() const { return f.working() / "brindellauncher.log"; }

  // Makes one whole run and gathers its result. It can be called several times in a test: requests
  // and record are cleared around each run, while the log and the installed files stay for the
  // next one.
  Outcome run(const launcher::ManifestTrust& trust = {}) {
    test_support::SequenceRun run{f.start(), f.server().base_url(), f.options(), trust};
    // rfind with position 0 matches only at the start of the step, so this is a prefix test. The
    // check of on_retitle comes first because calling an empty std::function throws.
    run.hook = [this](const std::string& step) {
      if (on_retitle && step.rfind("retitle:", 0) == 0)
        on_retitle();
    };
    // Without this the requests of an earlier run in the same test would be counted as this one's.
    f.server().clear_requests();
    const test_support::SequenceResult shown = test_support::run_sequence(run);
    Outcome result;
    result.exit_code = shown.exit_code;
    result.alerts = shown.alerts;
    result.questions = shown.questions;
    result.requests = f.server().requests();
    result.record = file_content(f.record());
    // Removed once it has been read, so that a later run that writes no record cannot show the one
    // of this run.
    fs::remove(f.record());
    return result;
  }

  // A log that is missing or empty gives no lines. The check for the final line break matters to
  // the tests that take the last line as a complete one.
  std::vector<std::string> log_lines() const {
    const std::string text = file_content(log()).value_or("");
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the log ends inside a line";
    return test_support::lines_of(text);
  }

  LauncherFixture f;
  // Empty unless a test sets it. It is called on every caption change, not just the first, so what
  // it does must bear being repeated.
  std::function<void()> on_retitle;
};

// The lines that start with `start`, in order.
std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0)
      found.push_back(line);
  }
  return found;
}

// The position of the first line at or after `from` that holds `part`;
// fails the test when there is none (and is then the number of lines).
std::size_t find_line(const std::vector<std::string>& lines, const std::string& part,
                      std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(part) != std::string::npos)
      return i;
  }
  // This failure does not stop the test. The index returned lies past the end, which line_at()
  // answers with empty text, and a later find_line() from there finds nothing either.
  ADD_FAILURE() << "no line holds " << part;
  return lines.size();
}

// Line `i`, or nothing past the end (where find_line points when it failed).
std::string line_at(const std::vector<std::string>& lines, std::size_t i) {
  return i < lines.size() ? lines[i] : std::string();
}

// Builds the totals as the "unpacked" line words them. Folders and links count as entries but add
// no bytes: a folder and a file of 5 bytes give "2 entries, 5 bytes".
std::string entry_bytes(const std::vector<ZipEntry>& entries) {
  std::size_t bytes = 0;
  for (const ZipEntry& entry : entries) {
    if (entry.kind == ZipEntry::Kind::kFile)
      bytes += entry.data.size();
  }
  return std::to_string(entries.size()) + " entries, " + std::to_string(bytes) + " bytes";
}

TEST_F(SupportLogSequenceTest, GoodRunTellsEveryStepInOrderAndTheNextRunAppends) {
  // The clock is read on both sides of the run, in whole seconds, and the time in the log must lie
  // between the two, either end included.
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const Outcome first = run();
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
  ASSERT_EQ(first.exit_code, 0);
  ASSERT_EQ(first.record, f.expected_record());

  const std::vector<std::string> lines = log_lines();
  ASSERT_FALSE(lines.empty());
  // "run started <time>: ...", the time as the manifest writes it.
  const std::string opening = "run started ";
  // What follows the time in the first line; without a manifest trust the line has to say that
  // downloads are not verified.
  const std::string rest =
      ": launcher version 3, server \"" + f.server().base_url() + "\", downloads not verified";
  const std::string& start = lines.front();
  // The time takes 20 characters, so the length of the line is known. It is checked first, and
  // ends the test when wrong, because the substr calls below need a line at least that long.
  ASSERT_EQ(start.size(), opening.size() + 20 + rest.size()) << start;
  EXPECT_EQ(start.substr(0, opening.size()), opening) << start;
  EXPECT_EQ(start.substr(opening.size() + 20), rest) << start;
  const std::optional<std::int64_t> at = launcher::parse_utc_time(start.substr(opening.size(), 20));
  ASSERT_TRUE(at) << start;
  EXPECT_GE(*at, before);
  EXPECT_LE(*at, after);

  const std::string package = package_zip();
  const std::string shareware = f.shareware_zip();
  // From here each search begins at the line the one before it found, so the steps must appear in
  // this order. The 2 bytes are the served body "3\n".
  std::size_t i = find_line(lines, "attempt 1 (of at most 5) at \"" + url(kLauncherVersionPath) +
                                       "\": HTTP 200, 2 bytes received, from the start, ");
  i = find_line(lines, "download \"" + url(kLauncherVersionPath) + "\": stored, HTTP 200", i);
  i = find_line(lines,
                "download \"" + url(kPackagePath) + "\": stored, HTTP 200, " +
                    std::to_string(package.size()) + " bytes received, ",
                i);
  // The text between the byte count and " in all" is not fixed by the test, so the end of the same
  // line is checked separately.
  EXPECT_NE(line_at(lines, i).find(" in all, not verified"), std::string::npos)
      << line_at(lines, i);
  i = find_line(lines,
                "unpacked \"Halvory-Win32.zip\": whole, " +
                    entry_bytes(f.package_entries("v2\n", Archive::kGood)),
                i);
  // The doubled backslash stands for a backslash and an n in the log: the line break of the
  // question is written out, which keeps the entry on one line.
  i = find_line(lines,
                "question asked: \"You are about to download Shareware Brindel.\\nTo continue, "
                "please acknowledge that you will read the license for it.\", answered Yes",
                i);
  i = find_line(lines,
                "download \"" + url(kSharewarePath) + "\": stored, HTTP 200, " +
                    std::to_string(shareware.size()) + " bytes received",
                i);
  i = find_line(lines, "unpacked \"brindel106.zip\": whole, ", i);
  // Written after the client ran in the package folder.
  EXPECT_EQ(lines.back(), "run ended: exit code 0");
  // The last unpacking comes before the closing line. A failed search leaves i at lines.size(),
  // which fails here too.
  EXPECT_LT(i, lines.size() - 1);
  EXPECT_TRUE(starting(lines, "message shown:").empty());
  EXPECT_TRUE(starting(lines, "waiting ").empty());

  ASSERT_EQ(run().exit_code, 0);
  const std::vector<std::string> both = log_lines();
  // Must hold before the next checks: std::equal reads as many lines from the second log as the
  // first had, and both[lines.size()] needs one more.
  ASSERT_GT(both.size(), lines.size());
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), both.begin())) << "the first run's lines stay";
  EXPECT_EQ(starting(both, "run started ").size(), 2u);
  EXPECT_NE(both[lines.size()].find("run started "), std::string::npos);
  // Starting behind the first run's lines makes sure that the entry found is the second run's own.
  find_line(both, "download \"" + url(kPackageVersionPath) + "\": stored", lines.size());
  EXPECT_EQ(both.back(), "run ended: exit code 0");
}

// The run's options name the log, relative to the working folder; nothing
// is written under the usual name then.
TEST_F(SupportLogSequenceTest, GoesWhereTheRunsOptionsNameIt) {
  f.options().support_log = "support-copy.log";
  ASSERT_EQ(run().exit_code, 0);
  const std::string text = file_content(f.working() / "support-copy.log").value_or("");
  EXPECT_EQ(text.rfind("run started ", 0), 0u) << text;
  // The line break in front of the text shows that the closing entry begins a line of its own.
  EXPECT_NE(text.find("\nrun ended: exit code 0\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(log()));
}

TEST_F(SupportLogSequenceTest, MissingPackageIsTriedOnceAndTheMessageAndExitCodeAreLogged) {
  // The empty body is why the attempt below is expected to report 0 bytes received.
  f.serve_archive(kPackagePath, Archive::kMissing, "");
  const Outcome failed = run();
  ASSERT_EQ(failed.exit_code, 1);

  const std::vector<std::string> lines = log_lines();
  const std::vector<std::string> attempts =
      starting(lines, "attempt 1 (of at most 5) at \"" + url(kPackagePath) + "\"");
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_NE(attempts[0].find(": HTTP 404, 0 bytes received, from the start, "), std::string::npos)
      << attempts[0];
  EXPECT_NE(attempts[0].find(", failed: \"HTTP status 404\""), std::string::npos) << attempts[0];
  // The prefix names no address, so this covers every download of the run, not just the package.
  EXPECT_TRUE(starting(lines, "attempt 2 ").empty()) << "a 404 is not tried again";
  EXPECT_TRUE(starting(lines, "waiting ").empty());
  const std::size_t step = find_line(
      lines, "download \"" + url(kPackagePath) + "\": failed: \"HTTP status 404\", HTTP 404, ");
  const std::size_t message =
      find_line(lines, "message shown: \"" + std::string(kMessageNoPackage) + "\"");
  // The failed download is logged before the message that tells the user about it.
  EXPECT_LT(step, message);
  EXPECT_TRUE(starting(lines, "unpacked ").empty());
  EXPECT_EQ(lines.back(), "run ended: exit code 1");
}

// A server that is busy once, and says for how long: the attempt, the pause
// and the attempt after it.
TEST_F(SupportLogSequenceTest, TransientFailureShowsEveryAttemptAndThePauseBetween) {
  Reply busy = reply(503, "busy");
  busy.headers = {{"Retry-After", "1"}};
  f.server().set(kPackagePath, busy);
  // Puts the good archive on the server when the caption changes for the pause. Without it the
  // second attempt would meet the same 503.
  on_retitle = [this] { f.serve_archive(kPackagePath, Archive::kGood, package_zip()); };
  const Outcome recovered = run();
  ASSERT_EQ(recovered.exit_code, 0);
  ASSERT_EQ(std::count(recovered.requests.begin(), recovered.requests.end(), kPackagePath), 2);

  const std::vector<std::string> lines = log_lines();
  const std::string at = " at \"" + url(kPackagePath) + "\": ";
  const std::size_t first = find_line(lines, "attempt 1 (of at most 5)" + at + "HTTP 503, ");
  EXPECT_NE(
      line_at(lines, first).find(", failed: \"HTTP status 503\", the server asked to wait 1 s"),
      std::string::npos)
      << line_at(lines, first);
  // The pause has to be the very next line after the failed attempt, with nothing logged between
  // them.
  const std::size_t pause = first + 1;
  // "waiting S.mmm s before attempt 2", at least the second the server asked for.
  const std::string waiting = line_at(lines, pause);
  const std::string ending = " s before attempt 2";
  // Keeps the subtraction two lines down from wrapping around when the line is too short or
  // missing.
  ASSERT_GT(waiting.size(), ending.size()) << waiting;
  EXPECT_EQ(waiting.rfind("waiting ", 0), 0u) << waiting;
  EXPECT_EQ(waiting.substr(waiting.size() - ending.size()), ending) << waiting;
  // Skips the 8 characters of "waiting "; atof stops at the space after the number, so "waiting
  // 1.250 s before attempt 2" gives 1.25.
  EXPECT_GE(std::atof(waiting.c_str() + 8), 1.0) << waiting;
  const std::size_t second =
      find_line(lines, "attempt 2 (of at most 5)" + at + "HTTP 200, ", pause);
  EXPECT_NE(line_at(lines, second).find(", stored"), std::string::npos) << line_at(lines, second);
  find_line(lines, "download \"" + url(kPackagePath) + "\": stored, HTTP 200, ", second);
  EXPECT_EQ(lines.back(), "run ended: exit code 0");
}

// The same runs with a trusted key, so that each download is held to a signed manifest. A test
// signs its distribution with `key` and passes trust() to run(); the two must belong to the same
// pair.
class VerifiedSupportLogTest : public SupportLogSequenceTest {
 protected:
  launcher::ManifestTrust trust() const {
    launcher::ManifestTrust trust;
    trust.keys.push_back(key.public_key());
    return trust;
  }

  // Made anew for each test, since the test framework builds a new fixture object for every one.
  const launcher::SecretKey key = new_key();
};

TEST_F(VerifiedSupportLogTest, TellsTheManifestAndAPackageItsLineRefuses) {
  SignedDistribution d = SignedDistribution::healthy(f, "v2\n");
  d.serial = 7;
  // Listed as it was signed; served with one byte changed since.
  std::string& served = d.files.at(launcher::kServerPackageArchive);
  // The copy is taken before the byte is changed: `served` is a reference into d.files, so the
  // next line alters what the server sends but not what the manifest lists.
  d.listed[launcher::kServerPackageArchive] = served;
  // Flipping the lowest bit always gives a different byte, 0x41 becoming 0x40 for example, and
  // leaves the size as listed. Only the hash can then refuse the file.
  served[served.size() / 2] = static_cast<char>(served[served.size() / 2] ^ 1);
  d.serve(f.server(), key);
  const Outcome refused = run(trust());
  ASSERT_EQ(refused.exit_code, 1);
  ASSERT_EQ(refused.alerts, std::vector<std::string>{kMessageNoPackage});

  const std::vector<std::string> lines = log_lines();
  EXPECT_NE(lines.front().find(", downloads held to the signed manifest"), std::string::npos)
      << lines.front();
  const std::size_t manifest =
      find_line(lines, "manifest \"" + url(kManifestPath) + "\": accepted, serial 7, expires " +
                           launcher::format_utc_time(d.expires));
  const std::size_t attempt =
      find_line(lines, ", failed: \"its hash is not the one the manifest lists\"", manifest);
  // The line was found by its reason alone; this shows that the refused file was the package, and
  // on its first attempt.
  EXPECT_NE(line_at(lines, attempt).find("attempt 1 (of at most 5) at \"" + url(kPackagePath)),
            std::string::npos)
      << line_at(lines, attempt);
  EXPECT_EQ(starting(lines, "attempt 2 ").size(), 0u) << "a refused body is not fetched again";
  const std::size_t step =
      find_line(lines, "download \"" + url(kPackagePath) + "\": failed: ", attempt);
  EXPECT_NE(line_at(lines, step).find(", held to its manifest line"), std::string::npos)
      << line_at(lines, step);
  EXPECT_EQ(lines.back(), "run ended: exit code 1");
}

TEST_F(VerifiedSupportLogTest, TellsWhyAManifestWasRefused) {
  SignedDistribution d = SignedDistribution::healthy(f, "v2\n");
  // One day in the past, set before serve() signs the manifest. The signature is therefore good,
  // and the expiry is the only reason left to refuse it.
  d.expires = days_from_now(-1);
  d.serve(f.server(), key);
  const Outcome refused = run(trust());
  ASSERT_EQ(refused.exit_code, 1);

  const std::vector<std::string> lines = log_lines();
  const std::size_t manifest =
      find_line(lines, "manifest \"" + url(kManifestPath) + "\": refused: \"expired\"");
  find_line(lines,
            "message shown: \"Could not verify the files on the server.\\nPlease try again "
            "later.\"",
            manifest);
  EXPECT_EQ(refused.alerts, std::vector<std::string>{kMessageCannotVerify});
  EXPECT_EQ(lines.back(), "run ended: exit code 1");
}

// A folder in the way of the kept manifest: this run still trusts the one
// it accepted, and the log says that it was not kept, which a later run
// would otherwise miss.
TEST_F(VerifiedSupportLogTest, TellsThatAnAcceptedManifestCouldNotBeKept) {
  SignedDistribution d = SignedDistribution::healthy(f, "v2\n");
  d.serial = 3;
  d.serve(f.server(), key);
  // Makes a folder under the name of the kept manifest with another folder inside. As it is not
  // empty, neither a plain remove nor a rename of a file onto it can clear the way.
  fs::create_directories(f.working() / kAcceptedManifestFile / "in the way");
  const Outcome trusted = run(trust());
  ASSERT_EQ(trusted.exit_code, 0);
  ASSERT_EQ(trusted.record, f.expected_record());

  const std::vector<std::string> lines = log_lines();
  const std::size_t accepted =
      find_line(lines, "manifest \"" + url(kManifestPath) + "\": accepted, serial 3, ");
  // The notice is expected directly after the acceptance; line_at() gives empty text if the log
  // ends there, and the check below then fails.
  const std::string not_kept = line_at(lines, accepted + 1);
  const std::string expected =
      "manifest not kept as \"" + std::string(kAcceptedManifestFile) + "\": ";
  EXPECT_EQ(not_kept.rfind(expected, 0), 0u) << not_kept;
  EXPECT_EQ(lines.back(), "run ended: exit code 0");
}

// A log that cannot be written, made before the run; the same run with a
// log that can be is the measure.
struct Blocked {
  const char* name;
  // Called when the working folder exists and nothing stands at `log` yet; both ways of blocking
  // it create the item themselves and fail if one is there.
  std::function<void(const fs::path& log)> make;
};

class UnwritableSupportLogTest : public SupportLogSequenceTest,
                                 public ::testing::WithParamInterface<Blocked> {};

// For each server state the run is made twice, first with a log that works and then with a blocked
// one, and everything the user and the server see must be equal.
TEST_P(UnwritableSupportLogTest, LeavesTheRunAsItIsWithALog) {
  // One run that asks and installs, one that ends with a message.
  const std::vector<std::function<void(LauncherFixture&)>> servers = {
      [](LauncherFixture&) {},
      [](LauncherFixture& fixture) { fixture.serve_archive(kPackagePath, Archive::kMissing, ""); },
  };
  for (const auto& serve : servers) {
    serve(f);
    const Outcome logged = run();
    ASSERT_TRUE(fs::is_regular_file(log()));
    // Clears what the first run installed and logged, which could change what the second asks for
    // or downloads. The working folder is made again because the blocking item goes into it.
    fs::remove_all(f.start());
    fs::create_directories(f.working());
    GetParam().make(log());

    const Outcome blocked = run();
    EXPECT_EQ(blocked.exit_code, logged.exit_code);
    EXPECT_EQ(blocked.alerts, logged.alerts);
    EXPECT_EQ(blocked.questions, logged.questions);
    EXPECT_EQ(blocked.requests, logged.requests);
    EXPECT_EQ(blocked.record, logged.record);
    // Follows a symlink, so /dev/full counts as the device it is. This fails if the run replaced
    // the blocking item with a real log.
    EXPECT_FALSE(fs::is_regular_file(log()));
    // Removes the symlink itself, not what it points to. With the folder empty again and the
    // replies set anew, the next round does not inherit the blocked log or a missing package.
    fs::remove_all(f.start());
    fs::create_directories(f.start());
    SetUp();
  }
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Logs, UnwritableSupportLogTest,
    ::testing::Values(
        Blocked{"folder_of_that_name", [](const fs::path& log) { fs::create_directory(log); }},
        // Every write to /dev/full fails as on a full disk.
        Blocked{"full_disk", [](const fs::path& log) { fs::create_symlink("/dev/full", log); }}),
    [](const ::testing::TestParamInfo<Blocked>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace launcher_test
