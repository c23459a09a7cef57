// The real brindellauncher.exe under Wine, against the HTTP test server on
// 127.0.0.1, with a Windows sample client, answered as a user would (xdotool
// on the virtual display). What the server hands out is a distribution that
// the Linux publishing tool wrote and signed; the program under test trusts
// two keys, whose secret halves are BRINDEL_FIRST_SECRET_KEY and
// BRINDEL_SECOND_SECRET_KEY. Needs DISPLAY, WINEPREFIX and a running
// wineserver (scripts/test-windows sets them all up).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "caching_proxy.h"
#include "expected_texts.h"
#include "file_content.h"
#include "http_test_server.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "test_authority.h"
#include "test_data.h"
#include "test_proxy.h"
#include "tls_front.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::exited;
using test_support::file_content;
using test_support::lines_of;

namespace {

constexpr auto kRunLimit = 180s;
constexpr auto kXdotoolLimit = 10s;
constexpr auto kPublishLimit = 60s;
constexpr auto kHelperLimit = 60s;

// The server's files, as the publishing tool names them.
constexpr char kManifest[] = "Halvory-Win32_Manifest.txt";
constexpr char kLauncherVersion[] = "BrindelLauncher-Win32_Version.txt";
constexpr char kPackageVersion[] = "Halvory-Win32_Version.txt";
constexpr char kPackageArchive[] = "Halvory-Win32.zip";
constexpr char kPackageIndex[] = "Halvory-Win32_Index.txt";
constexpr char kSharewareArchive[] = "brindel_shareware.zip";
constexpr char kPackageVersionText[] = "1.0";

// Bytes that do not compress, so the shareware archive takes its time.
const std::string kGameData = test_support::incompressible_bytes(6000, 106);

test_support::Reply ok(std::string body, std::size_t bytes_per_second = 0) {
  test_support::Reply reply;
  reply.body = std::move(body);
  reply.bytes_per_second = bytes_per_second;
  return reply;
}

// How Wine names a path of this machine: on drive Z:, with backslashes.
std::string windows_path(const fs::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

struct Window {
  std::string id;  // Wine hands the ids of closed windows to new ones
  std::string title;
  int width = 0, height = 0;
};

// The visible windows of the launcher.
std::vector<Window> launcher_windows() {
  std::vector<Window> windows;
  const auto found = test_support::run(
      {"xdotool", "search", "--onlyvisible", "--class", "brindellauncher"}, kXdotoolLimit);
  for (const std::string& id : lines_of(found.output)) {
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const auto name = test_support::run({"xdotool", "getwindowname", id}, kXdotoolLimit);
    const auto geometry =
        test_support::run({"xdotool", "getwindowgeometry", "--shell", id}, kXdotoolLimit);
    if (name.status != exited(0) || geometry.status != exited(0))
      continue;  // gone meanwhile
    Window window{id, name.output};
    if (!window.title.empty() && window.title.back() == '\n')
      window.title.pop_back();
    for (const std::string& line : lines_of(geometry.output)) {
      if (line.rfind("WIDTH=", 0) == 0)
        window.width = std::atoi(line.c_str() + 6);
      if (line.rfind("HEIGHT=", 0) == 0)
        window.height = std::atoi(line.c_str() + 7);
    }
    windows.push_back(window);
  }
  return windows;
}

// FLTK's message boxes are the launcher's only untitled windows of any size
// (Wine keeps a 1x1 one of its own). A window that is being made may show
// no title for a moment, so only one seen untitled twice in a row counts.
bool looks_like_message_box(const Window& window) {
  return window.title.empty() && window.width >= 100 && window.height >= 40;
}

// One run of the launcher under Wine, started in `start_folder`. While it
// runs, every window title is collected, and each message box is answered
// with Return: "Yes" for the question, "Close" for an alert.
struct LauncherRun {
  test_support::ExitStatus status = test_support::timed_out();
  std::set<std::string> titles;
  int boxes_answered = 0;
  std::string output;
};

LauncherRun run_launcher(const fs::path& start_folder, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  const fs::path output = start_folder / "wine-output.txt";
  std::vector<std::string> argv = {"wine", "brindellauncher.exe"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  test_support::Subprocess launcher(
      argv, test_support::SpawnOptions().in(start_folder).with(environment).writing(output, true));
  LauncherRun run;
  std::set<std::string> seen_untitled, answered;
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (launcher.running() && std::chrono::steady_clock::now() < deadline) {
    std::set<std::string> untitled;
    for (const Window& window : launcher_windows()) {
      run.titles.insert(window.title);
      if (!looks_like_message_box(window)) {
        answered.erase(window.id);
        continue;
      }
      untitled.insert(window.id);
      if (seen_untitled.count(window.id) == 0 || answered.count(window.id) != 0)
        continue;
      test_support::run({"xdotool", "windowfocus", "--sync", window.id}, kXdotoolLimit);
      if (test_support::run({"xdotool", "key", "Return"}, kXdotoolLimit).status == exited(0)) {
        answered.insert(window.id);
        ++run.boxes_answered;
      }
    }
    seen_untitled = untitled;
    std::this_thread::sleep_for(50ms);
  }
  run.status = launcher.wait(1s);
  run.output = file_content(output).value_or("");
  return run;
}

// The client's record, written in text mode: Windows line ends.
std::string client_record(const fs::path& record) {
  std::string text = file_content(record).value_or("");
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

std::string path_of(const char* file) {
  return std::string("/") + file;
}

// Flips the lowest bit of the byte in the middle.
std::string with_one_byte_changed(std::string bytes) {
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
  return bytes;
}

// A text that compresses well, of many compressor blocks.
std::string survey_text(const char* version) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "answer " + std::to_string(i) + " of survey " + version + "\n";
  return text;
}

// A key pair that the program under test does not trust, made now.
fs::path untrusted_secret_key(const fs::path& folder) {
  const fs::path secret = folder / "untrusted.key";
  const auto made = test_support::run({BRINDEL_PUBLISH, "keygen", "--secret-key", secret.string(),
                                       "--public-key", (folder / "untrusted.pub").string()},
                                      kPublishLimit);
  if (made.status != exited(0))
    throw std::runtime_error("keygen failed: " + made.output);
  return secret;
}

class LauncherUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(start_);
    fs::copy_file(BRINDEL_LAUNCHER_EXE, start_ / "brindellauncher.exe");
    fs::create_directories(package_);
    fs::copy_file(BRINDEL_CLIENT_EXE, package_ / "brindelclient.exe");
    std::ofstream(game_data_, std::ios::binary) << kGameData;
  }

  // The Linux publishing tool writes the distribution folder anew and signs
  // it with `secret_key` (the serial one above the folder's last), and the
  // server hands out what it wrote.
  void publish_and_serve(const fs::path& secret_key, const std::string& launcher_version = "3",
                         const char* package_version = kPackageVersionText) {
    const auto published =
        test_support::run({BRINDEL_PUBLISH, "--package", package_.string(), "--package-version",
                           package_version, "--launcher-version", launcher_version, "--game-data",
                           game_data_.string(), "--output", distribution_.string(), "--secret-key",
                           secret_key.string(), "--compression", compression_},
                          kPublishLimit);
    ASSERT_EQ(published.status, exited(0)) << published.output;
    for (const char* file :
         {kManifest, kLauncherVersion, kPackageVersion, kPackageIndex, kPackageArchive}) {
      server_.set(path_of(file), ok(published_file(file)));
    }
    // About four seconds, so its busy indicator is surely seen.
    server_.set(path_of(kSharewareArchive), ok(published_file(kSharewareArchive), 1500));
  }

  std::string published_file(const char* file) const {
    return file_content(distribution_ / file).value_or("");
  }

  // The last run asked the archive for ranges only, less than 512 KiB in
  // all, and the support log says the update went by range.
  void expect_updated_by_small_ranges() {
    std::size_t sent = 0;
    for (const test_support::RequestRecord& record : server_.request_log()) {
      if (record.path == path_of(kPackageArchive)) {
        EXPECT_NE(record.range, "") << "the whole archive was asked for";
        sent += record.body_bytes_sent;
      }
    }
    EXPECT_LT(sent, 512u * 1024);
    const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
    EXPECT_NE(log.find("updated by range"), std::string::npos) << log;
  }

  // The published archive served with ranges under the validator `etag`, and
  // the request log cleared, so that an update may go by range.
  void serve_archive_by_range(const char* etag) {
    test_support::Reply ranged = ok(published_file(kPackageArchive));
    ranged.headers = {{"ETag", etag}};
    ranged.ranges = true;
    server_.set(path_of(kPackageArchive), ranged);
    server_.clear_requests();
  }

  LauncherRun launch(const std::vector<std::string>& arguments) {
    return run_launcher(
        start_, arguments,
        {"SERVER_BASE_URL=" + server_.base_url(), "RECORD_FILE=" + windows_path(record_)});
  }

  // The client ran in the package folder, without arguments.
  void expect_client_ran() {
    EXPECT_EQ(client_record(record_), "cwd=" + windows_path(working_ / "Halvory") +
                                          "\nargc=1\nargv[0]=brindelclient.exe\n");
  }

  // The package was installed from what was unpacked while it arrived, read
  // from the part that the download still wrote and then renamed.
  void expect_unpacked_while_downloading() const {
    const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
    EXPECT_NE(log.find("unpacked \"Halvory-Win32.zip\": whole"), std::string::npos) << log;
    EXPECT_EQ(log.find("from the complete file"), std::string::npos) << log;
  }

  const test_support::TempDir folder_;
  const fs::path start_ = folder_.path() / "start";
  const fs::path working_ = start_ / "Halvory";
  const fs::path record_ = folder_.path() / "client-record.txt";
  const fs::path package_ = folder_.path() / "package";
  const fs::path game_data_ = folder_.path() / "pak0.pak";
  const fs::path distribution_ = folder_.path() / "distribution";
  const fs::path first_key_ = BRINDEL_FIRST_SECRET_KEY;
  const fs::path second_key_ = BRINDEL_SECOND_SECRET_KEY;
  // How the publishing tool compresses the package's entries.
  std::string compression_ = "deflate";
  test_support::HttpTestServer server_;
};

TEST_F(LauncherUnderWine, FirstRunInstallsEverythingAndStartsTheClient) {
  publish_and_serve(first_key_);
  const LauncherRun first = launch({});
  ASSERT_EQ(first.status, exited(0)) << first.output;
  EXPECT_EQ(first.boxes_answered, 1);
  EXPECT_EQ(first.titles.count(test_support::kCaptionShareware), 1u)
      << "the busy indicator of the slow download never showed";

  for (const char* file : {kLauncherVersion, kPackageArchive, "brindel106.zip",
                           "brindel_shareware/id1/pak0.pak", "Halvory/brindelclient.exe"}) {
    EXPECT_TRUE(fs::is_regular_file(working_ / file)) << file;
  }
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"),
            std::string(kPackageVersionText) + "\n");
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{path_of(kManifest), path_of(kLauncherVersion),
                                      path_of(kPackageIndex), path_of(kPackageArchive),
                                      path_of(kSharewareArchive)}));
  expect_client_ran();
  expect_unpacked_while_downloading();

  // A later run with "-f" (through the Windows entry point's arguments)
  // fetches the package again, but asks nothing; the launcher version file
  // kept from the first run is the one the manifest lists, so it is not
  // asked for again.
  fs::remove(record_);
  server_.clear_requests();
  const LauncherRun forced = launch({"-f"});
  ASSERT_EQ(forced.status, exited(0)) << forced.output;
  EXPECT_EQ(forced.boxes_answered, 0);
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{path_of(kManifest), path_of(kPackageVersion),
                                      path_of(kPackageIndex), path_of(kPackageArchive)}));
  expect_client_ran();
}

// The program built with --unsigned against a server of only the files that
// such a launcher needs: the two version files, the package archive and the
// shareware archive; no manifest and no index (a request for the index is
// answered 404). Skipped when the build gave no such program.
class PlainDistributionUnderWine : public LauncherUnderWine {
 protected:
  void SetUp() override {
    if (std::string(BRINDEL_UNSIGNED_LAUNCHER_EXE).empty())
      GTEST_SKIP() << "no launcher built with --unsigned was given";
    LauncherUnderWine::SetUp();
    fs::copy_file(BRINDEL_UNSIGNED_LAUNCHER_EXE, start_ / "brindellauncher.exe",
                  fs::copy_options::overwrite_existing);
  }

  void publish_plain(const char* package_version) {
    const auto published = test_support::run(
        {BRINDEL_PUBLISH, "--package", package_.string(), "--package-version", package_version,
         "--launcher-version", "3", "--game-data", game_data_.string(), "--output",
         distribution_.string(), "--compression", compression_},
        kPublishLimit);
    ASSERT_EQ(published.status, exited(0)) << published.output;
    for (const char* file : {kLauncherVersion, kPackageVersion, kPackageArchive})
      server_.set(path_of(file), ok(published_file(file)));
    server_.set(path_of(kSharewareArchive), ok(published_file(kSharewareArchive)));
  }
};

TEST_F(PlainDistributionUnderWine, InstallsUpdatesAndReinstallsByTheArchiveAlone) {
  std::ofstream(package_ / "dropped.txt") << "only in 1.0";
  publish_plain("1.0");
  const LauncherRun first = launch({});
  ASSERT_EQ(first.status, exited(0)) << first.output;
  EXPECT_EQ(first.boxes_answered, 1);
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), std::string("1.0\n"));
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{path_of(kLauncherVersion), path_of(kPackageIndex),
                                      path_of(kPackageArchive), path_of(kSharewareArchive)}));
  EXPECT_FALSE(fs::exists(working_ / "Installed_Index.txt"));
  expect_client_ran();

  // Up to date: only the version files.
  fs::remove(record_);
  server_.clear_requests();
  const LauncherRun same = launch({});
  ASSERT_EQ(same.status, exited(0)) << same.output;
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{path_of(kLauncherVersion), path_of(kPackageVersion)}));
  expect_client_ran();

  // A new version, one file fewer: installed from the whole archive. With no
  // index to vouch for what 1.0 held, its dropped file stays.
  fs::remove(package_ / "dropped.txt");
  std::ofstream(package_ / "added.txt", std::ios::binary) << "of 2.0";
  publish_plain("2.0");
  fs::remove(record_);
  server_.clear_requests();
  const LauncherRun update = launch({});
  ASSERT_EQ(update.status, exited(0)) << update.output;
  EXPECT_EQ(update.boxes_answered, 0);
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), std::string("2.0\n"));
  EXPECT_EQ(file_content(working_ / "Halvory/added.txt"), std::string("of 2.0"));
  EXPECT_TRUE(fs::exists(working_ / "Halvory/dropped.txt"));
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{path_of(kLauncherVersion), path_of(kPackageVersion),
                                      path_of(kPackageIndex), path_of(kPackageArchive)}));
  expect_client_ran();

  // Forced: the archive again, nothing asked.
  fs::remove(record_);
  server_.clear_requests();
  const LauncherRun forced = launch({"-f"});
  ASSERT_EQ(forced.status, exited(0)) << forced.output;
  EXPECT_EQ(forced.boxes_answered, 0);
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{path_of(kLauncherVersion), path_of(kPackageVersion),
                                      path_of(kPackageIndex), path_of(kPackageArchive)}));
  expect_client_ran();
  const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
  EXPECT_NE(log.find("not on the server: the package is held to its own central directory"),
            std::string::npos)
      << log;
}

// Without an index the archive library unpacks the Zstandard entries.
TEST_F(PlainDistributionUnderWine, AZstdPackageInstallsThroughTheArchiveLibrary) {
  compression_ = "zstd";
  std::ofstream(package_ / "survey.txt", std::ios::binary) << survey_text("1.0");
  publish_plain("1.0");
  const LauncherRun first = launch({});
  ASSERT_EQ(first.status, exited(0)) << first.output;
  expect_client_ran();
  EXPECT_TRUE(file_content(working_ / "Halvory/survey.txt") == survey_text("1.0"));
  EXPECT_TRUE(file_content(working_ / "Halvory/brindelclient.exe") ==
              file_content(BRINDEL_CLIENT_EXE));
  const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
  EXPECT_NE(log.find("not on the server: the package is held to its own central directory"),
            std::string::npos)
      << log;
}

// Names beyond ASCII, in UTF-8 as the package index and the archive give
// them: accented Latin, Greek and CJK, alone and mixed in folders. Wine
// keeps a Windows name as UTF-8 on this machine's disk, so a file the
// program made under the right name is found here under the same one.
struct NamedFile {
  const char* name;  // in the package folder
  const char* v1;    // its content in 1.0; null: not in 1.0
  const char* v2;    // its content in 2.0; null: dropped by 2.0
};

const NamedFile kNamedFiles[] = {
    {"données.txt", "accents", "accents, changed"},
    {"Ελληνικά/αρχείο.txt", "greek", "greek"},
    {"漢字/中文.txt", "cjk", "cjk"},
    {"Größe/ελληνικά 漢字/ß€.bin", "mixed", "mixed"},
    {"Ελληνικά/παλιό.txt", "dropped", nullptr},
    {"漢字/新しい.txt", nullptr, "added"},
};

// Writes the named files of `version` ("1.0" or "2.0") into `package`,
// removing those it does not hold.
void write_named_files(const fs::path& package, const std::string& version) {
  for (const NamedFile& file : kNamedFiles) {
    const char* content = version == "1.0" ? file.v1 : file.v2;
    const fs::path path = package / fs::u8path(file.name);
    if (content == nullptr) {
      fs::remove(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
}

// Each named file of `version` is installed byte for byte under its name; a
// dropped one is gone when `dropped_removed`, else it stays as it was.
void expect_named_files(const fs::path& installed, const std::string& version,
                        bool dropped_removed) {
  for (const NamedFile& file : kNamedFiles) {
    const char* content = version == "1.0" ? file.v1 : file.v2;
    const fs::path path = installed / fs::u8path(file.name);
    if (content != nullptr)
      EXPECT_EQ(file_content(path), std::string(content)) << version << ": " << file.name;
    else if (version == "2.0" && file.v1 != nullptr && !dropped_removed)
      EXPECT_EQ(file_content(path), std::string(file.v1)) << file.name;
    else
      EXPECT_FALSE(fs::exists(path)) << version << ": " << file.name;
  }
}

// The archive alone (no index): the archive library's road, on Windows.
TEST_F(PlainDistributionUnderWine, NamesBeyondAsciiAreInstalledAndUpdated) {
  write_named_files(package_, "1.0");
  publish_plain("1.0");
  const LauncherRun first = launch({});
  ASSERT_EQ(first.status, exited(0)) << first.output;
  expect_named_files(working_ / "Halvory", "1.0", false);
  expect_client_ran();

  write_named_files(package_, "2.0");
  publish_plain("2.0");
  fs::remove(record_);
  const LauncherRun update = launch({});
  ASSERT_EQ(update.status, exited(0)) << update.output;
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), std::string("2.0\n"));
  expect_named_files(working_ / "Halvory", "2.0", false);
  expect_client_ran();
}

// A package download that breaks off half-way is resumed within the run, and
// the complete archive installed.
TEST_F(PlainDistributionUnderWine, APackageDownloadCutOffIsResumedWithinTheRun) {
  publish_plain("1.0");
  test_support::Reply whole = ok(published_file(kPackageArchive));
  whole.headers = {{"ETag", "\"plain-1\""}};
  whole.ranges = true;
  test_support::Reply cut = whole;
  cut.fault = test_support::Reply::Fault::kCutOff;
  server_.set(path_of(kPackageArchive), whole);
  server_.set_next(path_of(kPackageArchive), cut);

  const LauncherRun run = launch({});

  ASSERT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), std::string("1.0\n"));
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  expect_client_ran();
  std::size_t package_requests = 0;
  for (const test_support::RequestRecord& record : server_.request_log())
    package_requests += record.path == path_of(kPackageArchive) ? 1 : 0;
  EXPECT_EQ(package_requests, 2u);
}

// Every file of the package as published, and nothing else, in the
// installed package folder, with its version file and the game data.
void expect_installed_byte_for_byte(const fs::path& package, const fs::path& installed) {
  std::set<std::string> published;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(package)) {
    if (!item.is_regular_file())
      continue;
    const fs::path name = item.path().lexically_relative(package);
    published.insert(name.generic_string());
    EXPECT_TRUE(file_content(installed / name) == file_content(item.path())) << name;
  }
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(installed)) {
    const std::string name = item.path().lexically_relative(installed).generic_string();
    if (item.is_regular_file() && published.count(name) == 0 && name != "Version.txt" &&
        name != "id1/pak0.pak")
      ADD_FAILURE() << "installed but not published: " << name;
  }
}

// The unpacking of the whole archive is killed half-way, as a participant
// who ends the program or loses power would end it; the next start unpacks
// the package again and installs it byte for byte, the half-made staging
// gone.
TEST_F(PlainDistributionUnderWine, AnUnpackingKilledHalfWayIsRepairedByTheNextStart) {
  // Enough files that unpacking them takes a while under Wine.
  constexpr int kDataFiles = 1500;
  fs::create_directories(package_ / "data");
  for (int i = 0; i < kDataFiles; ++i) {
    std::ofstream(package_ / "data" / ("file-" + std::to_string(i) + ".bin"), std::ios::binary)
        << test_support::incompressible_bytes(2048, 1000u + i);
  }
  publish_plain("1.0");
  // The shareware archive is there already, so no run asks the question.
  fs::create_directories(working_);
  std::ofstream(working_ / "brindel106.zip", std::ios::binary) << published_file(kSharewareArchive);

  {
    test_support::Subprocess launcher(
        {"wine", "brindellauncher.exe"},
        test_support::SpawnOptions()
            .in(start_)
            .with({"SERVER_BASE_URL=" + server_.base_url(), "RECORD_FILE=" + windows_path(record_)})
            .writing(start_ / "wine-output.txt", true));
    // Killed as soon as the first data file is in the staging folder.
    const fs::path staged_data = working_ / "Staging" / "Halvory" / "data";
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    auto unpacking = [&staged_data] {
      std::error_code error;
      return fs::is_directory(staged_data, error) &&
             fs::directory_iterator(staged_data, error) != fs::directory_iterator();
    };
    while (!unpacking() && launcher.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(200us);
    ASSERT_EQ(launcher.kill_group(), test_support::killed_by(SIGKILL))
        << "the run ended before it could be killed: "
        << file_content(start_ / "wine-output.txt").value_or("");
  }
  ASSERT_FALSE(
      fs::exists(working_ / "Halvory/data" / ("file-" + std::to_string(kDataFiles - 1) + ".bin")))
      << "the kill came after the unpacking";
  EXPECT_FALSE(fs::exists(working_ / "Halvory/Version.txt"));
  EXPECT_FALSE(fs::exists(record_));

  server_.clear_requests();
  const LauncherRun repaired = launch({});
  ASSERT_EQ(repaired.status, exited(0)) << repaired.output;
  EXPECT_EQ(repaired.boxes_answered, 0);
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), std::string("1.0\n"));
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  expect_installed_byte_for_byte(package_, working_ / "Halvory");
  EXPECT_FALSE(fs::exists(working_ / "Staging"));
  expect_client_ran();
}

// The package download breaks off half-way; the same run asks only for the
// rest, guarded by the archive's ETag, and completes.
TEST_F(LauncherUnderWine, APackageDownloadCutOffIsResumedWithinTheRun) {
  publish_and_serve(first_key_);
  const std::string archive = published_file(kPackageArchive);
  constexpr char kEtag[] = "\"package-1\"";
  test_support::Reply whole = ok(archive);
  whole.headers = {{"ETag", kEtag}};
  whole.ranges = true;
  test_support::Reply cut = whole;
  cut.fault = test_support::Reply::Fault::kCutOff;
  server_.set(path_of(kPackageArchive), whole);
  server_.set_next(path_of(kPackageArchive), cut);

  const LauncherRun run = launch({});

  ASSERT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  expect_client_ran();
  expect_unpacked_while_downloading();
  std::vector<test_support::RequestRecord> package;
  for (const test_support::RequestRecord& record : server_.request_log()) {
    if (record.path == path_of(kPackageArchive))
      package.push_back(record);
  }
  ASSERT_EQ(package.size(), 2u);
  const std::size_t half = archive.size() / 2;
  EXPECT_EQ(package[0].range, "");
  EXPECT_EQ(package[0].body_bytes_sent, half);
  EXPECT_EQ(package[1].range, "bytes=" + std::to_string(half) + "-");
  EXPECT_EQ(package[1].if_range, kEtag);
  EXPECT_EQ(package[1].status, 206);
  EXPECT_EQ(package[1].body_bytes_sent, archive.size() - half) << "only the rest was sent";
  EXPECT_FALSE(fs::exists(working_ / (std::string(kPackageArchive) + ".part")));
  EXPECT_FALSE(fs::exists(working_ / (std::string(kPackageArchive) + ".part.resume")));
}

// An update of an installed package fetches only what changed, by ranges
// of the archive on a server that allows them, and installs it: the
// Windows program's connection, staging and moves, end to end.
TEST_F(LauncherUnderWine, AnUpdateByRangeInstallsTheNewVersion) {
  // Large enough that the changes are far less than half the archive.
  std::ofstream(package_ / "large.bin", std::ios::binary)
      << test_support::incompressible_bytes(1024 * 1024, 3);
  std::ofstream(package_ / "dropped.txt") << "only in 1.0";
  publish_and_serve(first_key_);
  ASSERT_EQ(launch({}).status, exited(0));
  fs::remove(record_);

  fs::remove(package_ / "dropped.txt");
  std::ofstream(package_ / "readme.txt") << "new in 2.0";
  publish_and_serve(first_key_, "3", "2.0");
  serve_archive_by_range("\"package-2\"");

  const LauncherRun run = launch({});
  ASSERT_EQ(run.status, exited(0)) << run.output;
  expect_client_ran();
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), "2.0\n");
  EXPECT_EQ(file_content(working_ / "Halvory/readme.txt"), "new in 2.0");
  EXPECT_FALSE(fs::exists(working_ / "Halvory/dropped.txt"));
  EXPECT_EQ(file_content(working_ / "Halvory/large.bin"),
            test_support::incompressible_bytes(1024 * 1024, 3));
  expect_updated_by_small_ranges();
}

// Zstandard entries on the roads of the launcher that verifies: unpacked
// while the archive arrives, then fetched by range and unpacked for an
// update, byte for byte.
TEST_F(LauncherUnderWine, AZstdPackageInstallsWhileItArrivesAndUpdatesByRange) {
  compression_ = "zstd";
  std::ofstream(package_ / "large.bin", std::ios::binary)
      << test_support::incompressible_bytes(1024 * 1024, 3);
  std::ofstream(package_ / "survey.txt", std::ios::binary) << survey_text("1.0");
  publish_and_serve(first_key_);
  const std::string index = published_file(kPackageIndex);
  EXPECT_NE(index.find(" 93 "), std::string::npos) << "no Zstandard entry in\n" << index;
  const LauncherRun first = launch({});
  ASSERT_EQ(first.status, exited(0)) << first.output;
  expect_client_ran();
  expect_unpacked_while_downloading();
  EXPECT_TRUE(file_content(working_ / "Halvory/survey.txt") == survey_text("1.0"));
  EXPECT_TRUE(file_content(working_ / "Halvory/brindelclient.exe") ==
              file_content(BRINDEL_CLIENT_EXE));
  fs::remove(record_);

  std::ofstream(package_ / "survey.txt", std::ios::binary | std::ios::trunc) << survey_text("2.0");
  publish_and_serve(first_key_, "3", "2.0");
  serve_archive_by_range("\"package-2\"");
  const LauncherRun update = launch({});
  ASSERT_EQ(update.status, exited(0)) << update.output;
  expect_client_ran();
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), "2.0\n");
  EXPECT_TRUE(file_content(working_ / "Halvory/survey.txt") == survey_text("2.0"));
  for (const test_support::RequestRecord& record : server_.request_log()) {
    if (record.path == path_of(kPackageArchive)) {
      EXPECT_NE(record.range, "") << "the whole archive was asked for";
    }
  }
  const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
  EXPECT_NE(log.find("updated by range"), std::string::npos) << log;
}

// Names beyond ASCII through the staging engine, its moves and the removal
// of dropped files, on Windows: installed, then updated by range (a changed
// entry with such a name fetched, the rest kept), the dropped file removed.
TEST_F(LauncherUnderWine, NamesBeyondAsciiAreInstalledUpdatedByRangeAndDropped) {
  // Large enough that the changes are far less than half the archive.
  std::ofstream(package_ / fs::u8path("漢字 large.bin"), std::ios::binary)
      << test_support::incompressible_bytes(1024 * 1024, 5);
  write_named_files(package_, "1.0");
  publish_and_serve(first_key_);
  const LauncherRun first = launch({});
  ASSERT_EQ(first.status, exited(0)) << first.output;
  expect_named_files(working_ / "Halvory", "1.0", true);
  expect_client_ran();
  fs::remove(record_);

  write_named_files(package_, "2.0");
  publish_and_serve(first_key_, "3", "2.0");
  serve_archive_by_range("\"names-2\"");

  const LauncherRun run = launch({});
  ASSERT_EQ(run.status, exited(0)) << run.output;
  expect_client_ran();
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), "2.0\n");
  expect_named_files(working_ / "Halvory", "2.0", true);
  EXPECT_EQ(file_content(working_ / "Halvory" / fs::u8path("漢字 large.bin")),
            test_support::incompressible_bytes(1024 * 1024, 5));
  expect_updated_by_small_ranges();
}

// A Windows program that holds a file open without FILE_SHARE_DELETE, as a
// client still running or a virus scanner does, until release() or its end.
class HeldOpen {
 public:
  // The helper's signals go through files in `signals`.
  HeldOpen(const fs::path& file, const fs::path& signals)
      : ready_(signals / "held-ready"),
        release_(signals / "held-release"),
        helper_({"wine", BRINDEL_HOLD_OPEN_EXE, windows_path(file), windows_path(ready_),
                 windows_path(release_)}) {
    const auto deadline = std::chrono::steady_clock::now() + kHelperLimit;
    while (!fs::exists(ready_) && helper_.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    if (!fs::exists(ready_))
      throw std::runtime_error("the helper did not hold " + file.string());
  }
  ~HeldOpen() { release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

  void release() {
    if (released_)
      return;
    released_ = true;
    std::ofstream(release_) << "release";
    EXPECT_EQ(helper_.wait(kHelperLimit), exited(0)) << "the helper did not let go";
  }

 private:
  const fs::path ready_;
  const fs::path release_;
  test_support::Subprocess helper_;
  bool released_ = false;
};

// The client's program held open while an update would replace it: the run
// stops with the message that asks to close the survey's programs, keeps
// the verified archive and starts nothing; once the file is free, the next
// run installs that archive without downloading it.
TEST_F(LauncherUnderWine, AFileHeldOpenKeepsTheArchiveAndTheNextRunInstallsIt) {
  publish_and_serve(first_key_);
  ASSERT_EQ(launch({}).status, exited(0));
  std::ofstream(package_ / "readme.txt") << "new in 2.0";
  publish_and_serve(first_key_, "3", "2.0");
  fs::remove(record_);
  server_.clear_requests();

  HeldOpen held(working_ / "Halvory/brindelclient.exe", folder_.path());
  const LauncherRun stopped = launch({});
  EXPECT_EQ(stopped.status, exited(1)) << stopped.output;
  EXPECT_EQ(stopped.boxes_answered, 1) << "the message never showed";
  const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
  EXPECT_NE(log.find("not installed: \"Halvory/brindelclient.exe\" is held open"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("message shown: \"Could not extract latest version.\\nPlease close the "
                     "survey's programs"),
            std::string::npos)
      << log;
  EXPECT_TRUE(file_content(working_ / kPackageArchive) == published_file(kPackageArchive))
      << "the verified archive was not kept";
  EXPECT_FALSE(fs::exists(record_)) << "the client ran";

  held.release();
  server_.clear_requests();
  const LauncherRun next = launch({});
  ASSERT_EQ(next.status, exited(0)) << next.output;
  const std::vector<std::string> requests = server_.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), path_of(kPackageArchive)), 0)
      << "the kept archive was downloaded again";
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), "2.0\n");
  EXPECT_EQ(file_content(working_ / "Halvory/readme.txt"), "new in 2.0");
  expect_client_ran();
}

// A part of the package kept by an earlier run is cut short by another
// writer while the run waits for the rest: the reading back breaks off after
// its first piece, and the run starts over from the first byte. The reader
// of that piece must have let go of the part before it is made anew, which
// Windows refuses under a name that a handle still holds.
TEST_F(LauncherUnderWine, AKeptPartThatCannotBeReadBackStartsOverWithinTheRun) {
  // More than two of the pieces the kept bytes are read back in (1 MiB).
  std::ofstream(package_ / "large.bin", std::ios::binary)
      << test_support::incompressible_bytes(3 * 1024 * 1024, 7);
  publish_and_serve(first_key_);
  const std::string archive = published_file(kPackageArchive);
  constexpr char kEtag[] = "\"package-1\"";
  test_support::Reply whole = ok(archive);
  whole.headers = {{"ETag", kEtag}};
  whole.ranges = true;
  const std::size_t kept = 2 * 1024 * 1024 + 100;
  ASSERT_LT(kept, archive.size());
  const fs::path part = working_ / (std::string(kPackageArchive) + ".part");
  test_support::Reply truncating = whole;
  truncating.on_request = [part] { fs::resize_file(part, 1536 * 1024); };
  server_.set(path_of(kPackageArchive), whole);
  server_.set_next(path_of(kPackageArchive), truncating);
  fs::create_directories(working_);
  std::ofstream(part, std::ios::binary) << archive.substr(0, kept);
  std::ofstream(working_ / (std::string(kPackageArchive) + ".part.resume"), std::ios::binary)
      << "validator " << kEtag << "\nsize " << archive.size() << "\n";

  const LauncherRun run = launch({});

  ASSERT_EQ(run.status, exited(0)) << run.output;
  expect_client_ran();
  expect_unpacked_while_downloading();
  EXPECT_EQ(file_content(working_ / "Halvory/large.bin"),
            test_support::incompressible_bytes(3 * 1024 * 1024, 7));
  std::vector<std::string> ranges;
  for (const test_support::RequestRecord& record : server_.request_log()) {
    if (record.path == path_of(kPackageArchive))
      ranges.push_back(record.range);
  }
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=" + std::to_string(kept) + "-", ""}));
  const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
  EXPECT_NE(log.find("over from the first byte with a fresh check: the " + std::to_string(kept) +
                     " bytes kept could not be read back"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(part));
}

TEST_F(LauncherUnderWine, AnOutOfDateLauncherSaysSoAndStops) {
  publish_and_serve(first_key_, "4");
  const LauncherRun run = launch({});
  EXPECT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(run.boxes_answered, 1) << "the out-of-date message never showed";
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{path_of(kManifest), path_of(kLauncherVersion)}));
  EXPECT_FALSE(fs::exists(record_));
}

// A link named like the staging folder, or like the folder of items moved
// aside, leads to a folder of the participant's: the cleanup at the start
// leaves what is there. Wine shows the POSIX link as a reparse point, as
// Windows shows a junction. (Wine cannot remove the link itself, so the run
// stops early, at the version check, where an installation would not start.)
TEST_F(LauncherUnderWine, ALinkInPlaceOfALeftoverFolderLeavesWhatItLeadsTo) {
  publish_and_serve(first_key_, "4");
  fs::create_directories(working_);
  const std::vector<std::string> leftovers = {"Staging", "Replaced"};
  for (const std::string& leftover : leftovers) {
    const fs::path documents = folder_.path() / (leftover + "-documents");
    fs::create_directory(documents);
    std::ofstream(documents / "thesis.txt") << "the participant's";
    fs::create_directory_symlink(documents, working_ / leftover);
  }
  const LauncherRun run = launch({});
  EXPECT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(run.boxes_answered, 1) << "the out-of-date message never showed";
  for (const std::string& leftover : leftovers) {
    EXPECT_EQ(file_content(folder_.path() / (leftover + "-documents") / "thesis.txt"),
              "the participant's")
        << leftover;
  }
}

TEST_F(LauncherUnderWine, AFirstRunWithoutServerSaysSoAndStops) {
  const std::string nowhere = test_support::refused_url();
  const LauncherRun run = run_launcher(
      start_, {}, {"SERVER_BASE_URL=" + nowhere, "RECORD_FILE=" + windows_path(record_)});
  EXPECT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(run.boxes_answered, 1) << "the message never showed";
  const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
  EXPECT_NE(log.find("manifest \"" + nowhere + path_of(kManifest) +
                     "\": refused: \"the server did not answer\""),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(record_));
}

// What a server, mirror or network in between may hand out instead of what
// the survey team published, and how far the launcher gets before it stops.
struct Forgery {
  const char* name;
  bool signed_by_untrusted_key;
  const char* changed_file;  // one byte changed after signing; nullptr: none
  std::vector<std::string> requests;
  const char* refused_file;  // the file whose refusal the support log tells
};

std::ostream& operator<<(std::ostream& out, const Forgery& forgery) {
  return out << forgery.name;
}

class ForgedDistributionUnderWine : public LauncherUnderWine,
                                    public ::testing::WithParamInterface<Forgery> {};

// Nothing is unpacked and nothing started, and the next healthy run, signed
// with the other key the program trusts, installs everything.
TEST_P(ForgedDistributionUnderWine, IsRefusedAndTheNextHealthyRunRepairs) {
  const Forgery& forgery = GetParam();
  publish_and_serve(forgery.signed_by_untrusted_key ? untrusted_secret_key(folder_.path())
                                                    : first_key_);
  if (forgery.changed_file != nullptr) {
    server_.set(path_of(forgery.changed_file),
                ok(with_one_byte_changed(published_file(forgery.changed_file))));
  }
  const LauncherRun refused = launch({});
  EXPECT_EQ(refused.status, exited(1)) << refused.output;
  EXPECT_EQ(refused.boxes_answered, 1) << "the message never showed";
  EXPECT_EQ(server_.requests(), forgery.requests);
  const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
  const std::string address = "\"" + server_.base_url() + path_of(forgery.refused_file) + "\": ";
  const std::string refusal = forgery.refused_file == std::string(kManifest)
                                  ? "manifest " + address + "refused: \""
                                  : "download " + address + "failed: \"";
  EXPECT_NE(log.find(refusal), std::string::npos) << "no reason in the support log: " << log;
  EXPECT_FALSE(fs::exists(working_ / kPackageArchive));
  EXPECT_FALSE(fs::exists(working_ / "Halvory"));
  EXPECT_FALSE(fs::exists(record_));

  server_.clear_requests();
  publish_and_serve(second_key_);
  const LauncherRun healthy = launch({});
  ASSERT_EQ(healthy.status, exited(0)) << healthy.output;
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  expect_client_ran();
}

INSTANTIATE_TEST_SUITE_P(
    Forgeries, ForgedDistributionUnderWine,
    ::testing::Values(
        Forgery{"SignedByAKeyItDoesNotTrust", true, nullptr, {path_of(kManifest)}, kManifest},
        Forgery{"ManifestChangedAfterSigning", false, kManifest, {path_of(kManifest)}, kManifest},
        Forgery{"PackageArchiveChangedAfterSigning",
                false,
                kPackageArchive,
                {path_of(kManifest), path_of(kLauncherVersion), path_of(kPackageIndex),
                 path_of(kPackageArchive)},
                kPackageArchive}),
    [](const ::testing::TestParamInfo<Forgery>& test) { return std::string(test.param.name); });

// --- HTTPS: Schannel and the Windows certificate store ------------------------

using windows_test::Credentials;
using windows_test::Loopback;
using windows_test::TestAuthority;
using windows_test::TlsFront;

// The name most server certificates here hold. Wine's own certificate checks
// match names only, never an IP address entry: the launcher matches an
// address itself, which the rows served by address show.
constexpr char kServerName[] = "localhost";

// Wine trusts `authority` while this lives: the Windows helper adds its
// certificate to the prefix's root store, and deletes it from there again.
class TrustedInWine {
 public:
  TrustedInWine(const TestAuthority& authority, const fs::path& folder)
      : certificate_(folder / "test-authority.der") {
    std::ofstream(certificate_, std::ios::binary) << authority.certificate_der();
    const auto added = trust_root("add");
    if (added.status != exited(0))
      throw std::runtime_error("the helper did not add the authority: " + added.output);
  }
  // Removing fails when the certificate is not in the store, so this also
  // shows that adding it stored it.
  ~TrustedInWine() {
    const auto removed = trust_root("remove");
    EXPECT_EQ(removed.status, exited(0))
        << "the helper did not remove the authority: " << removed.output;
  }
  TrustedInWine(const TrustedInWine&) = delete;
  TrustedInWine& operator=(const TrustedInWine&) = delete;

 private:
  test_support::Finished trust_root(const char* command) const {
    return test_support::run({"wine", BRINDEL_TRUST_ROOT_EXE, command, windows_path(certificate_)},
                             kHelperLimit);
  }

  const fs::path certificate_;
};

// The published distribution, served behind HTTPS, while the test authority
// is in the root store.
class LauncherOverHttpsUnderWine : public LauncherUnderWine {
 protected:
  LauncherRun launch_behind(const TlsFront& front, const std::string& host = kServerName) {
    return run_launcher(
        start_, {},
        {"SERVER_BASE_URL=" + front.base_url(host), "RECORD_FILE=" + windows_path(record_)});
  }

  const TestAuthority authority_;
};

// How the server is addressed: the URL's host, the name its certificate
// holds, and the loopback address the server listens on.
struct ServerAddress {
  const char* name;
  const char* url_host;
  const char* certificate_name;
  Loopback family;
};

std::ostream& operator<<(std::ostream& out, const ServerAddress& address) {
  return out << address.name;
}

class AcceptedCertificateUnderWine : public LauncherOverHttpsUnderWine,
                                     public ::testing::WithParamInterface<ServerAddress> {};

TEST_P(AcceptedCertificateUnderWine, OfAnAuthorityInTheRootStoreIsAccepted) {
  const ServerAddress& address = GetParam();
  publish_and_serve(first_key_);
  const TlsFront front(server_.base_url(), authority_.issue(address.certificate_name),
                       address.family);
  const TrustedInWine trusted(authority_, folder_.path());

  const LauncherRun run = launch_behind(front, address.url_host);
  ASSERT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(run.boxes_answered, 1) << "the shareware question never showed";
  EXPECT_EQ(server_.requests(),
            (std::vector<std::string>{path_of(kManifest), path_of(kLauncherVersion),
                                      path_of(kPackageIndex), path_of(kPackageArchive),
                                      path_of(kSharewareArchive)}));
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  expect_client_ran();
  EXPECT_EQ(front.failed_handshakes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AcceptedCertificateUnderWine,
    ::testing::Values(ServerAddress{"ByName", kServerName, kServerName, Loopback::kIpv4},
                      ServerAddress{"ByIpv4Address", "127.0.0.1", "127.0.0.1", Loopback::kIpv4},
                      ServerAddress{"ByBracketedIpv6Address", "[::1]", "::1", Loopback::kIpv6}),
    [](const ::testing::TestParamInfo<ServerAddress>& test) {
      return std::string(test.param.name);
    });

// A certificate with one flaw each, served while the authority that issued
// the sound one is trusted.
struct FlawedCertificate {
  const char* name;
  Credentials (*make)(const TestAuthority& trusted);
  const char* url_host = kServerName;
  Loopback family = Loopback::kIpv4;
};

std::ostream& operator<<(std::ostream& out, const FlawedCertificate& flawed) {
  return out << flawed.name;
}

class FlawedCertificateUnderWine : public LauncherOverHttpsUnderWine,
                                   public ::testing::WithParamInterface<FlawedCertificate> {};

// The run stops at its first download, the manifest, with the message for a
// server that cannot be checked (exit code 0) and the reason in the support
// log; not a request reaches the server behind, and nothing is stored.
TEST_P(FlawedCertificateUnderWine, IsRefusedAndNothingIsStored) {
  publish_and_serve(first_key_);
  const Credentials flawed = GetParam().make(authority_);
  const TrustedInWine trusted(authority_, folder_.path());
  const TlsFront front(server_.base_url(), flawed, GetParam().family);
  const LauncherRun run = launch_behind(front, GetParam().url_host);
  EXPECT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(run.boxes_answered, 1) << "the message never showed";
  const std::string log = file_content(working_ / "brindellauncher.log").value_or("");
  const std::size_t attempt =
      log.find("attempt 1 (of at most 5) at \"" + front.base_url(GetParam().url_host) +
               path_of(kManifest) + "\": ");
  ASSERT_NE(attempt, std::string::npos) << log;
  const std::string attempt_line = log.substr(attempt, log.find('\n', attempt) - attempt);
  EXPECT_NE(attempt_line.find(", failed: \""), std::string::npos) << attempt_line;
  EXPECT_EQ(server_.requests(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(record_)) << "the client ran";
  for (const char* file : {kManifest, kLauncherVersion, kPackageVersion, kPackageArchive}) {
    EXPECT_FALSE(fs::exists(working_ / file)) << file;
    EXPECT_FALSE(fs::exists(working_ / (std::string(file) + ".part"))) << file;
  }
  EXPECT_FALSE(fs::exists(working_ / "Halvory"));
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, FlawedCertificateUnderWine,
    ::testing::Values(
        FlawedCertificate{
            "SelfSigned",
            [](const TestAuthority&) { return windows_test::self_signed(kServerName); }},
        FlawedCertificate{
            "ForAnotherName",
            [](const TestAuthority& trusted) { return trusted.issue("elsewhere.test"); }},
        FlawedCertificate{"Expired",
                          [](const TestAuthority& trusted) {
                            return trusted.issue(kServerName, windows_test::Validity::kExpired);
                          }},
        FlawedCertificate{"OfAnAuthorityNotInTheRootStore",
                          [](const TestAuthority&) { return TestAuthority().issue(kServerName); }},
        FlawedCertificate{"ForClientAuthenticationOnly",
                          [](const TestAuthority& trusted) {
                            return trusted.issue(kServerName, windows_test::Validity::kCurrent,
                                                 windows_test::Usage::kClientAuthenticationOnly);
                          }},
        FlawedCertificate{"ForAnotherIpv6Address",
                          [](const TestAuthority& trusted) { return trusted.issue("::2"); },
                          "[::1]", Loopback::kIpv6}),
    [](const ::testing::TestParamInfo<FlawedCertificate>& test) {
      return std::string(test.param.name);
    });

// --- DLLs planted beside the program ------------------------------------------

// The system DLLs that are no known DLLs of Windows and that the launcher
// needs: Windows would look for them in the program's folder first.
const char* const kPlantableDlls[] = {"bcrypt", "comctl32", "crypt32", "secur32", "winhttp"};

// Wine takes its own DLLs before any other of the same name; told to prefer a
// native one, it looks where Windows looks and loads one it finds in the
// program's folder, as Windows does. (No Mono or Gecko, as for every run.)
std::string preferring_planted_dlls() {
  std::string names;
  for (const char* dll : kPlantableDlls) names += std::string(names.empty() ? "" : ",") + dll;
  return "WINEDLLOVERRIDES=" + names + "=n,b;mscoree,mshtml=";
}

// A copy of the DLL that leaves "<name>.dll.loaded" when it is loaded, beside
// a program in `folder`, under each plantable name.
void plant_dlls(const fs::path& folder) {
  for (const char* dll : kPlantableDlls)
    fs::copy_file(BRINDEL_PLANTED_DLL, folder / (std::string(dll) + ".dll"));
}

// The planted DLLs loaded from `folder`, in lower case ("crypt32.dll"). A
// DLL's marker takes the name the DLL was asked for by, in that case.
std::set<std::string> planted_dlls_loaded(const fs::path& folder) {
  constexpr char kMarker[] = ".loaded";
  std::set<std::string> loaded;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() != kMarker)
      continue;
    name.resize(name.size() - (sizeof kMarker - 1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    loaded.insert(name);
  }
  return loaded;
}

// A run over HTTPS needs the certificate store (crypt32), Schannel (secur32)
// and its randomness (bcrypt): each is loaded, and from the system folder,
// never from the participant's folder the program was started from.
TEST_F(LauncherOverHttpsUnderWine, NeverLoadsASystemDllPlantedBesideIt) {
  // The same planted DLL beside a program that imports the certificate store
  // the ordinary way (the test's own helper) is loaded: what the launcher
  // must keep out is really taken from a program's folder here.
  const fs::path control = folder_.path() / "control";
  fs::create_directories(control);
  fs::copy_file(BRINDEL_TRUST_ROOT_EXE, control / "trust_root.exe");
  plant_dlls(control);
  const auto helper =
      test_support::run({"wine", "trust_root.exe"}, kHelperLimit,
                        test_support::SpawnOptions().in(control).with({preferring_planted_dlls()}));
  EXPECT_EQ(helper.status, exited(2)) << helper.output;
  ASSERT_EQ(planted_dlls_loaded(control).count("crypt32.dll"), 1u)
      << "a DLL planted beside an ordinary import is not loaded under this Wine: " << helper.output;

  plant_dlls(start_);
  publish_and_serve(first_key_);
  const TlsFront front(server_.base_url(), authority_.issue(kServerName));
  const TrustedInWine trusted(authority_, folder_.path());
  const LauncherRun run =
      run_launcher(start_, {},
                   {"SERVER_BASE_URL=" + front.base_url(kServerName),
                    "RECORD_FILE=" + windows_path(record_), preferring_planted_dlls()});

  ASSERT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  expect_client_ran();
  EXPECT_EQ(planted_dlls_loaded(start_), std::set<std::string>{})
      << "loaded from beside the program";
}

// --- The proxy of the Windows settings ----------------------------------------

// The current user's proxy settings in the prefix while this lives, written
// as Windows writes them: the connection settings that its programs read
// (Connections\DefaultConnectionSettings: a version, a counter, the flags,
// then the proxy, the bypass list and the configuration script, each after
// its length) and the plain values of the same settings beside them.
class ProxySettingsInWine {
 public:
  struct Settings {
    std::string proxy;  // empty: no manual proxy
    std::string bypass;
    std::string script;  // empty: no configuration script
    bool detect = false;
  };

  explicit ProxySettingsInWine(const Settings& settings) {
    reg({"add", kConnections, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
         connection_settings(settings), "/f"});
    reg({"add", kSettings, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d",
         settings.proxy.empty() ? "0" : "1", "/f"});
    if (!settings.proxy.empty())
      reg({"add", kSettings, "/v", "ProxyServer", "/t", "REG_SZ", "/d", settings.proxy, "/f"});
    if (!settings.bypass.empty())
      reg({"add", kSettings, "/v", "ProxyOverride", "/t", "REG_SZ", "/d", settings.bypass, "/f"});
    if (!settings.script.empty())
      reg({"add", kSettings, "/v", "AutoConfigURL", "/t", "REG_SZ", "/d", settings.script, "/f"});
  }
  ~ProxySettingsInWine() {
    reg({"delete", kConnections, "/v", "DefaultConnectionSettings", "/f"});
    for (const char* value : {"ProxyEnable", "ProxyServer", "ProxyOverride", "AutoConfigURL"})
      test_support::run({"wine", "reg", "delete", kSettings, "/v", value, "/f"}, kHelperLimit);
  }
  ProxySettingsInWine(const ProxySettingsInWine&) = delete;
  ProxySettingsInWine& operator=(const ProxySettingsInWine&) = delete;

 private:
  static constexpr char kSettings[] =
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  static constexpr char kConnections[] =
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

  static void reg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"wine", "reg"});
    const auto done = test_support::run(arguments, kHelperLimit);
    if (done.status != exited(0))
      throw std::runtime_error("wine reg " + arguments[2] + " failed: " + done.output);
  }

  static std::string connection_settings(const Settings& settings) {
    std::string hex;
    auto add_dword = [&hex](std::uint32_t value) {
      char bytes[9];
      std::snprintf(bytes, sizeof bytes, "%02x%02x%02x%02x", value & 0xff, (value >> 8) & 0xff,
                    (value >> 16) & 0xff, (value >> 24) & 0xff);
      hex += bytes;
    };
    auto add_text = [&](const std::string& text) {
      add_dword(static_cast<std::uint32_t>(text.size()));
      for (unsigned char c : text) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
      }
    };
    constexpr std::uint32_t kDirect = 1, kProxy = 2, kScript = 4, kDetect = 8;
    add_dword(0x46);
    add_dword(1);
    add_dword(kDirect | (settings.proxy.empty() ? 0 : kProxy) |
              (settings.script.empty() ? 0 : kScript) | (settings.detect ? kDetect : 0));
    add_text(settings.proxy);
    add_text(settings.bypass);
    add_text(settings.script);
    hex += std::string(64, '0');  // the last detection's results: none
    return hex;
  }
};

// The published distribution behind a real proxy on 127.0.0.1 (tinyproxy).
class LauncherBehindAProxyUnderWine : public LauncherUnderWine {
 protected:
  // Each of the run's requests, as the proxy was asked it for `base_url`.
  std::vector<std::string> proxied(const std::string& base_url) const {
    std::vector<std::string> requests;
    for (const char* file :
         {kManifest, kLauncherVersion, kPackageIndex, kPackageArchive, kSharewareArchive}) {
      requests.push_back("GET " + base_url + path_of(file));
    }
    return requests;
  }

  std::string support_log() const {
    return file_content(working_ / "brindellauncher.log").value_or("");
  }

  void expect_installed(const LauncherRun& run) {
    ASSERT_EQ(run.status, exited(0)) << run.output;
    EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
    expect_client_ran();
  }

  const test_support::TestProxy proxy_;
};

TEST_F(LauncherBehindAProxyUnderWine, TheManualProxyCarriesEveryRequest) {
  publish_and_serve(first_key_);
  // Windows passes loopback hosts by unless told not to, and the server is one.
  const ProxySettingsInWine settings({proxy_.address(), "<-loopback>", "", true});
  expect_installed(launch({}));
  EXPECT_EQ(proxy_.requests(), proxied(server_.base_url()));
  EXPECT_NE(support_log().find("proxy for \"" + server_.base_url() + path_of(kManifest) + "\": \"" +
                               proxy_.url() + "\", from the system's proxy setting"),
            std::string::npos)
      << support_log();
}

TEST_F(LauncherBehindAProxyUnderWine, AServerOnTheBypassListIsReachedDirectly) {
  publish_and_serve(first_key_);
  const ProxySettingsInWine settings({proxy_.address(), "<-loopback>;127.0.0.1", "", false});
  expect_installed(launch({}));
  EXPECT_EQ(proxy_.requests(), std::vector<std::string>{});
  EXPECT_NE(support_log().find("its host is on the bypass list of the system's proxy setting"),
            std::string::npos)
      << support_log();
}

// Automatic detection finds nothing here, so the script decides; WinHTTP
// fetches it directly, and it sends loopback hosts through the proxy too.
TEST_F(LauncherBehindAProxyUnderWine, AConfigurationScriptNamesTheProxy) {
  publish_and_serve(first_key_);
  server_.set("/proxy.pac", ok("function FindProxyForURL(url, host) {\n"
                               "  return \"PROXY " +
                               proxy_.address() + "; DIRECT\";\n}\n"));
  const std::string script = server_.base_url() + "/proxy.pac";
  const ProxySettingsInWine settings({"", "", script, true});
  expect_installed(launch({}));
  EXPECT_EQ(proxy_.requests(), proxied(server_.base_url()));
  EXPECT_NE(support_log().find("\"" + proxy_.url() + "\", from the configuration script \"" +
                               script + "\""),
            std::string::npos)
      << support_log();
}

// A secure server is reached through a tunnel the proxy opens, and its
// certificate is checked as ever at the tunnel's end.
TEST_F(LauncherOverHttpsUnderWine, TheManualProxyTunnelsEverySecureRequest) {
  const test_support::TestProxy proxy;
  publish_and_serve(first_key_);
  const TlsFront front(server_.base_url(), authority_.issue(kServerName));
  const TrustedInWine trusted(authority_, folder_.path());
  const ProxySettingsInWine settings({proxy.address(), "<-loopback>", "", false});
  const LauncherRun run = launch_behind(front);
  ASSERT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  const std::string base = front.base_url(kServerName);
  const std::string tunnel = "CONNECT " + base.substr(std::string("https://").size());
  EXPECT_EQ(proxy.requests(), std::vector<std::string>(5, tunnel));
  EXPECT_EQ(front.failed_handshakes(), 0);
}

// --- Proxies that ask for a logon -------------------------------------------

// The published distribution behind squid, which asks for a logon.
class LauncherBehindALogonProxyUnderWine : public LauncherUnderWine {
 protected:
  static constexpr const char* kPassword = "open s3same:@";

  LauncherRun launch_with(const std::string& variable) {
    std::vector<std::string> environment = {"SERVER_BASE_URL=" + server_.base_url(),
                                            "RECORD_FILE=" + windows_path(record_)};
    if (!variable.empty())
      environment.push_back(variable);
    return run_launcher(start_, {}, environment);
  }

  std::string support_log() const {
    return file_content(working_ / "brindellauncher.log").value_or("");
  }

  // What the proxy did with the requests it was asked, without its start's
  // probes, which asked nothing.
  static std::vector<std::string> asked(const test_support::CachingProxy& proxy) {
    std::vector<std::string> results;
    for (const std::string& line : proxy.results()) {
      if (line.rfind("NONE_NONE/", 0) != 0)
        results.push_back(line);
    }
    return results;
  }

  // The run ended as where the server cannot be reached, telling why.
  void expect_refused(const LauncherRun& run, const char* scheme) {
    EXPECT_EQ(run.status, exited(0)) << run.output;
    EXPECT_EQ(run.boxes_answered, 1) << "the alert that the server could not be checked";
    const std::string log = support_log();
    EXPECT_NE(log.find("failed: \"the proxy asked for a logon and accepted none it was offered "
                       "(HTTP 407), by " +
                       std::string(scheme) + "\""),
              std::string::npos)
        << log;
    // The log writes the message's line feed as "\n".
    EXPECT_NE(log.find("message shown: \"Could not check server brindellauncher version."),
              std::string::npos)
        << log;
    EXPECT_EQ(server_.requests(), std::vector<std::string>{});
  }
};

TEST_F(LauncherBehindALogonProxyUnderWine, BasicTakesTheNameAndPasswordOfTheEnvironment) {
  publish_and_serve(first_key_);
  const test_support::CachingProxy proxy(
      {test_support::ProxyLogonDemand::Scheme::kBasic, "alice", kPassword});
  expect_refused(launch_with("http_proxy=http://alice:wrong@" + proxy.address()), "Basic");
  EXPECT_EQ(asked(proxy), std::vector<std::string>{"TCP_DENIED/407 GET " + server_.base_url() +
                                                   path_of(kManifest) + " alice"});

  const LauncherRun run =
      launch_with("http_proxy=http://alice:open%20s3same%3A%40@" + proxy.address());
  ASSERT_EQ(run.status, exited(0)) << run.output;
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), kGameData);
  expect_client_ran();
  const std::vector<std::string> results = asked(proxy);
  ASSERT_EQ(results.size(), 6u) << "the refused request and the run's five";
  for (std::size_t i = 1; i < results.size(); ++i)
    EXPECT_EQ(results[i].substr(results[i].size() - 6), " alice") << results[i];
  const std::string log = support_log();
  EXPECT_NE(log.find("from the environment variable http_proxy, logon: Basic with the name and "
                     "password in its address"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("s3same"), std::string::npos) << log;
  EXPECT_EQ(log.find("alice"), std::string::npos) << log;
}

// The manual proxy is offered the participant's Windows logon, through
// SSPI. Wine has none to give: its NTLM, where Samba's ntlm_auth is
// installed, answers the proxy's challenge only with the cached logon of a
// domain member, so the proxy refuses, and the run ends as where the server
// cannot be reached, naming the scheme it asked for.
TEST_F(LauncherBehindALogonProxyUnderWine, TheManualProxyIsOfferedTheWindowsLogon) {
  publish_and_serve(first_key_);
  const test_support::CachingProxy proxy({test_support::ProxyLogonDemand::Scheme::kNtlm, {}, {}});
  const ProxySettingsInWine settings({proxy.address(), "<-loopback>", "", false});
  expect_refused(launch_with(""), "NTLM");
  EXPECT_NE(support_log().find("\"http://" + proxy.address() +
                               "\", from the system's proxy setting, logon: the participant's "
                               "Windows logon by Negotiate or NTLM, if it asks"),
            std::string::npos)
      << support_log();
  const std::vector<std::string> results = asked(proxy);
  EXPECT_FALSE(results.empty());
  for (const std::string& line : results)
    EXPECT_EQ(line, "TCP_DENIED/407 GET " + server_.base_url() + path_of(kManifest) + " -");
}

}  // namespace
