// The launcher program makes libcurl's process-wide set-up itself, once,
// before its first thread (libcurl's set-up is not safe while other threads
// run), and undoes it at its end. The program runs with a probe
// (curl_order_probe.cc) that notes those calls and every thread start in
// order. It shows the busy indicator, so this needs an X display (label gui).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_content.h"
#include "launcher_fixture.h"
#include "subprocess.h"
#include "test_data.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::exited;
using test_support::file_content;
using test_support::lines_of;
using test_support::Reply;
using test_support::SpawnOptions;
using test_support::Subprocess;

// A message box would wait for a user; the run is killed after this.
constexpr std::chrono::minutes kRunLimit{1};

Reply reply(std::string body) {
  Reply r;
  r.body = std::move(body);
  return r;
}

// The probe is loaded ahead of the sanitizer's run-time library, which
// would otherwise refuse to start.
std::string sanitizer_options() {
  const char* given = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (given != nullptr ? given : "") +
         ":verify_asan_link_order=0";
}

TEST(LauncherProgramCurlSetup, ComesBeforeTheFirstThreadAndIsUndoneAtTheEnd) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the launcher's windows need an X display";
  LauncherFixture f;
  f.server().set(kLauncherVersionPath, reply("3\n"));
  f.server().set(kPackageVersionPath, reply("v2\n"));
  f.install_package("v2\n", true);
  const fs::path log = f.root() / "curl-order.txt";

  Subprocess launcher(
      {LAUNCHER_PROGRAM_PATH},
      SpawnOptions().in(f.start()).with({"SERVER_BASE_URL=" + f.server().base_url(),
                                         std::string("LD_PRELOAD=") + CURL_ORDER_PROBE_PATH,
                                         "CURL_ORDER_LOG=" + log.string(), sanitizer_options()}));
  ASSERT_EQ(launcher.wait(kRunLimit), exited(0));

  const std::vector<std::string> calls = lines_of(file_content(log).value_or(""));
  const auto count = [&](const char* call) { return std::count(calls.begin(), calls.end(), call); };
  ASSERT_NE(count("thread"), 0) << "the probe saw no thread start, so it proves nothing";
  EXPECT_EQ(calls.front(), "curl_global_init") << "a thread started before libcurl's set-up";
  EXPECT_EQ(count("curl_global_init"), 1);
  EXPECT_EQ(calls.back(), "curl_global_cleanup");
  EXPECT_EQ(count("curl_global_cleanup"), 1);
}

}  // namespace
}  // namespace launcher_test
