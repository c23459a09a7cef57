// The local static file server: which request paths reach which files, and
// the real program answering requests and logging them.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "file_content.h"
#include "server_address.h"
#include "static_files.h"
#include "subprocess.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::exited;
using test_support::file_content;

namespace {

// Each test gets its own temporary tree: a folder to serve, and beside it a file that no request
// may reach. The tree is built anew in SetUp(), so nothing carries over between tests.
class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(top_ / "served/sub");
    std::ofstream(top_ / "secret.txt") << "outside";
    std::ofstream(top_ / "served/a.txt") << "alpha";
    std::ofstream(top_ / "served/sub/b.zip") << "beta";
    // One link leads out of the served folder and the other stays inside it, which tells a check
    // of the link's target from a refusal of every link.
    fs::create_symlink(top_ / "secret.txt", top_ / "served/link_out");
    fs::create_symlink("a.txt", top_ / "served/link_in");
    // The expected paths are built on this root, so it must be free of links itself. canonical()
    // fails on a path that does not exist, hence the call after the folder is made.
    root_ = fs::canonical(top_ / "served");
  }
  // Declared before top_, whose initialiser calls temp_.path().
  const test_support::TempDir temp_;
  const fs::path top_ = temp_.path();
  fs::path root_;
};

TEST_F(ServeTest, ServesOnlyFilesInsideTheFolder) {
  // The paths are std::string so that one can hold a zero byte: the length 8 keeps "/a.txt", the
  // zero and the "x", where a plain literal would stop after six characters.
  const struct {
    std::string path;
    const char* file;  // null: refused
  } cases[] = {
      {"/a.txt", "a.txt"},
      {"/sub/b.zip", "sub/b.zip"},
      {"/link_in", "a.txt"},
      {"/link_out", nullptr},
      {"/../secret.txt", nullptr},
      {"/sub/../a.txt", nullptr},
      {"/./a.txt", nullptr},
      {"//a.txt", nullptr},
      {"/a.txt/", nullptr},
      {"/sub\\b.zip", nullptr},
      {std::string("/a.txt\0x", 8), nullptr},
      {"a.txt", nullptr},
      {"/", nullptr},
      {"/sub", nullptr},
      {"/missing", nullptr},
  };
  for (const auto& c : cases) {
    const auto resolved = serve::resolve_request_path(root_, c.path);
    if (c.file) {
      EXPECT_EQ(resolved, std::optional<fs::path>(root_ / c.file)) << c.path;
    } else {
      EXPECT_EQ(resolved, std::nullopt) << c.path;
    }
  }
}

// libcurl may deliver a body in several pieces, so each is appended. Returning any other number
// than the bytes received would make it abort the transfer.
size_t append(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// GET as-is (no normalising of "..", as a hostile client would send it).
std::pair<long, std::string> get(const std::string& url) {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
  // Stays 0 when the transfer itself fails, which no HTTP answer can give.
  long status = 0;
  if (curl_easy_perform(curl.get()) == CURLE_OK) {
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  }
  return {status, body};
}

TEST_F(ServeTest, ProgramAnswersAndLogsEveryRequest) {
  const fs::path log = top_ / "server.log";
  // Port 0 leaves the choice of a free port to the system, so the address has to be learned from
  // the log.
  test_support::Subprocess server({SERVE_PATH, "--port", "0", (top_ / "served").string()},
                                  test_support::SpawnOptions().writing(log, true));
  const std::string base = tools_test::wait_for_server_address(log, 10s);
  ASSERT_NE(base, "") << file_content(log).value_or("");

  EXPECT_EQ(get(base + "/sub/b.zip"), std::make_pair(200L, std::string("beta")));
  EXPECT_EQ(get(base + "/../secret.txt").first, 404);
  EXPECT_EQ(get(base + "/%2e%2e/secret.txt").first, 404);
  EXPECT_EQ(get(base + "/link_out").first, 404);
  EXPECT_EQ(server.stop(10s), exited(0)) << "SIGTERM ends it cleanly";
  const std::string text = file_content(log).value_or("");
  // The leading newline in each pattern makes the match start at the beginning of a log line.
  for (const char* line :
       {"\nGET /sub/b.zip 200\n", "\nGET /../secret.txt 404\n", "\nGET /link_out 404\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
  }
}

}  // namespace
