// What the publishing tool writes is what the launcher installs: publish,
// serve with the local server, run the built launcher against it under the X
// display (answering its licence question with Return, as a user would), then
// check the installed tree and what the sample client printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "box_answerer.h"
#include "file_content.h"
#include "server_address.h"
#include "subprocess.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::exited;
using test_support::file_content;
using test_support::SpawnOptions;
using test_support::Subprocess;

namespace {

// Fixture whose steps work on one temporary folder: SetUp lays out the package, the game data and
// an empty start folder, publish() writes dist, serve() offers dist and records its address in
// base_url_, and run_launcher() starts the launcher in start with that address. The order is
// publish, serve, run, because each step needs what the one before it left. The start folder
// outlives a launch, so a second run finds the first one's installation, and publish() can be
// called again while the server is up.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown is still called; server_ is
    // null then, and resetting it does nothing.
    if (getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "needs an X display (scripts/test starts one)";
    }
    fs::create_directories(root_ / "package/id1");
    fs::create_directories(root_ / "start");
    fs::copy_file(SAMPLE_CLIENT_PATH, root_ / "package/brindelclient.exe");
    std::ofstream(root_ / "package/id1/config.cfg") << "name participant\n";
    // A name beyond ASCII, in UTF-8 from the tool to the installed file.
    fs::create_directories(root_ / fs::u8path("package/Ελληνικά 漢字"));
    std::ofstream(root_ / fs::u8path("package/Ελληνικά 漢字/données.txt")) << "accents\n";
    // The pattern runs through the values 0 to 250 and repeats every 251 bytes: index 35 gives
    // 245, index 36 gives 252 % 251 = 1. The length comes back in the client's output, so a change
    // here must also be made in client_said.
    std::string game_data(300000, '\0');
    for (std::size_t i = 0; i < game_data.size(); ++i) {
      game_data[i] = static_cast<char>(i * 7 % 251);
    }
    std::ofstream(root_ / "pak0.pak", std::ios::binary) << game_data;
  }
  void TearDown() override { server_.reset(); }

  void publish(const std::string& version, const std::string& compression = "deflate") {
    const auto result = test_support::run(
        {PUBLISH_PATH, "--package", (root_ / "package").string(), "--package-version", version,
         "--launcher-version", "3", "--game-data", (root_ / "pak0.pak").string(), "--output",
         (root_ / "dist").string(), "--compression", compression},
        60s);
    // A failed ASSERT only leaves this helper, not the test that called it, which is why the tests
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(result.status, exited(0)) << result.output;
  }

  // Port 0 lets the system pick a free port, so the real address has to be read back from the log
  // before a launcher can be pointed at it.
  void serve() {
    server_ = std::make_unique<Subprocess>(
        std::vector<std::string>{SERVE_PATH, "--port", "0", (root_ / "dist").string()},
        SpawnOptions().writing(root_ / "server.log", true));
    base_url_ = tools_test::wait_for_server_address(root_ / "server.log", 10s);
    ASSERT_NE(base_url_, "") << file_content(root_ / "server.log").value_or("");
  }

  struct Run {
    test_support::ExitStatus status;
    int presses;
    std::string output;  // the launcher's and so the client's
    std::string requests;
  };

  Run run_launcher() {
    // The log's size before the launch marks where this launch's requests begin. For the first
    // launch that also cuts off the line with the server's address.
    const std::size_t logged = file_content(root_ / "server.log").value_or("").size();
    const fs::path output = root_ / "launcher.log";
    Run run{};
    {
      // The inner scope destroys the answerer and then the launcher before the two logs are read.
      // The answerer needs the launcher's pid, so it has to be created second.
      Subprocess launcher({LAUNCHER_PATH}, SpawnOptions()
                                               .in(root_ / "start")
                                               .with({"SERVER_BASE_URL=" + base_url_})
                                               .writing(output, true));
      // Return on each of its boxes, as a user answers them.
      test_support::BackgroundBoxAnswerer answerer(launcher.pid());
      run.status = launcher.wait(130s);
      run.presses = answerer.boxes_answered();
    }
    run.output = file_content(output).value_or("");
    run.requests = file_content(root_ / "server.log").value_or("").substr(logged);
    return run;
  }

  // Declaration order matters: root_ is initialised from temp_, and server_ comes after both, so
  // it is destroyed before the folder object.
  const test_support::TempDir temp_;
  const fs::path root_ = temp_.path();
  std::unique_ptr<Subprocess> server_;
  std::string base_url_;
};

// Three launches share one start folder. The first has nothing installed and fetches index,
// package and game data; the second finds survey-1 current and asks for version files only; the
// third sees survey-2 and fetches index and package, but not the game data again.
TEST_F(EndToEndTest, LauncherInstallsThePublishedPackageAndStartsTheClient) {
  ASSERT_NO_FATAL_FAILURE(publish("survey-1"));
  ASSERT_NO_FATAL_FAILURE(serve());
  const fs::path package = root_ / "start/Halvory/Halvory";

  const Run first = run_launcher();
  EXPECT_EQ(first.status, exited(0)) << first.output;
  EXPECT_EQ(first.presses, 1) << "the licence question only";
  // Comparing the whole slice of the log fixes the order and the number of requests, so an extra
  // or repeated download fails the test.
  EXPECT_EQ(first.requests,
            "GET /BrindelLauncher-Win32_Version.txt 200\nGET /Halvory-Win32_Index.txt 200\n"
            "GET /Halvory-Win32.zip 200\nGET /brindel_shareware.zip 200\n");
  EXPECT_EQ(file_content(package / "Version.txt"), "survey-1\n");
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes twice.
  EXPECT_TRUE(file_content(package / "id1/pak0.pak") == file_content(root_ / "pak0.pak"))
      << "the installed game data differs from the published one";
  EXPECT_EQ(file_content(package / "id1/config.cfg"), "name participant\n");
  EXPECT_EQ(file_content(package / fs::u8path("Ελληνικά 漢字/données.txt")), "accents\n");
  EXPECT_NE(fs::status(package / "brindelclient.exe").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // canonical() resolves symbolic links in the temporary path, to match the folder the client
  // reports. It throws when the package folder does not exist, so an installation that made no
  // folder ends the test here.
  const std::string client_said = "brindelclient: working folder " +
                                  fs::canonical(package).string() +
                                  "\nbrindelclient: package version survey-1\n"
                                  "brindelclient: game data id1/pak0.pak, 300000 bytes\n";
  EXPECT_NE(first.output.find(client_said), std::string::npos) << first.output;

  const Run second = run_launcher();
  EXPECT_EQ(second.status, exited(0)) << second.output;
  EXPECT_EQ(second.presses, 0);
  EXPECT_EQ(second.requests,
            "GET /BrindelLauncher-Win32_Version.txt 200\nGET /Halvory-Win32_Version.txt 200\n")
      << "up to date: no download";
  EXPECT_NE(second.output.find(client_said), std::string::npos) << second.output;

  // This overwrites dist under the running server, which is not restarted; the third launch must
  // be served the new files.
  ASSERT_NO_FATAL_FAILURE(publish("survey-2"));
  const Run third = run_launcher();
  EXPECT_EQ(third.status, exited(0)) << third.output;
  EXPECT_EQ(third.requests,
            "GET /BrindelLauncher-Win32_Version.txt 200\nGET /Halvory-Win32_Version.txt 200\n"
            "GET /Halvory-Win32_Index.txt 200\nGET /Halvory-Win32.zip 200\n");
  EXPECT_EQ(file_content(package / "Version.txt"), "survey-2\n");
  EXPECT_NE(third.output.find("brindelclient: package version survey-2\n"), std::string::npos)
      << third.output;
}

// Published with --compression zstd, the package installs as a deflated one.
TEST_F(EndToEndTest, LauncherInstallsAPackagePublishedWithZstd) {
  // The lines add up to 528890 bytes of very repetitive text, so the package holds one entry that
  // compresses well.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "answer " + std::to_string(i) + " of the survey\n";
  std::ofstream(root_ / "package/answers.txt", std::ios::binary) << text;
  ASSERT_NO_FATAL_FAILURE(publish("survey-1", "zstd"));
  const std::string index = file_content(root_ / "dist/Halvory-Win32_Index.txt").value_or("");
  // 93 is the ZIP method number for Zstandard. Checking for it first keeps the test from passing
  // on a package that was deflated after all.
  ASSERT_NE(index.find(" 93 "), std::string::npos) << index;
  ASSERT_NO_FATAL_FAILURE(serve());
  const fs::path package = root_ / "start/Halvory/Halvory";

  const Run first = run_launcher();
  EXPECT_EQ(first.status, exited(0)) << first.output;
  EXPECT_TRUE(file_content(package / "answers.txt") == text);
  EXPECT_TRUE(file_content(package / "brindelclient.exe") == file_content(SAMPLE_CLIENT_PATH));
  EXPECT_NE(first.output.find("brindelclient: package version survey-1\n"), std::string::npos)
      << first.output;
}

}  // namespace
