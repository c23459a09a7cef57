// run_process against a real child that records what it was given.
#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "current_folder_guard.h"
#include "fatal_stop.h"
#include "file_content.h"
#include "platform/platform.h"
#include "temp_dir.h"
#include "util/utils.h"

namespace fs = std::filesystem;

namespace {

class RunProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("RECORD_FILE", record_.c_str(), 1); }
  // Only one test sets RECORD_SLEEP_MS, but it is cleared after each so that no later child
  // inherits it.
  void TearDown() override {
    unsetenv("RECORD_FILE");
    unsetenv("RECORD_SLEEP_MS");
  }

  void install_child(const std::string& name) { fs::copy_file(RECORD_CHILD_PATH, folder_ / name); }

  // A missing record reads as empty text, so a child that never ran fails the comparison.
  std::string record() const { return test_support::file_content(record_).value_or(""); }

  const test_support::TempDir temp_;
  const fs::path folder_ = temp_.path();
  // Declared after temp_, so it is destroyed before the folder's owner is.
  const test_support::CurrentFolderGuard in_folder_{folder_};
  const std::string record_ = (folder_ / "record.txt").string();
};

TEST_F(RunProcessTest, ArgumentsReachTheChildInTheCurrentFolder) {
  struct Case {
    const char* program;
    const char* arguments;
    std::string expected_argv;
  };
  const Case cases[] = {
      {"client.exe", nullptr, "argc=1\nargv[0]=client.exe\n"},
      {"client.exe", "-x value", "argc=3\nargv[0]=client.exe\nargv[1]=-x\nargv[2]=value\n"},
      {"client.exe", "", "argc=1\nargv[0]=client.exe\n"},
      {"with space.exe", "a", "argc=2\nargv[0]=with space.exe\nargv[1]=a\n"},
  };
  install_child("client.exe");
  install_child("with space.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // A record left by an earlier case must not stand in for a child that did not run.
    fs::remove(record_);
    run_process(c.program, c.arguments);
    // canonical resolves links in the temporary path, as the child's own view of its current
    // folder has none.
    EXPECT_EQ(record(), "cwd=" + fs::canonical(folder_).string() + "\n" + c.expected_argv);
  }
}

TEST_F(RunProcessTest, WaitsForTheChildEvenWhenSignalsArrive) {
  install_child("slow.exe");
  setenv("RECORD_SLEEP_MS", "300", 1);
  // A signal without SA_RESTART interrupts the wait with EINTR.
  struct sigaction action {};
  // Some handler is needed, as the default action of SIGALRM would end the test process.
  action.sa_handler = [](int) {};
  sigaction(SIGALRM, &action, nullptr);
  // The first pair is the interval and the second the first expiry, both 20000 microseconds. Over
  // a 300 ms sleep that makes about fifteen interruptions; with a zero interval there would be
  // one.
  itimerval every_20ms{{0, 20000}, {0, 20000}};
  setitimer(ITIMER_REAL, &every_20ms, nullptr);
  run_process("slow.exe", nullptr);
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  EXPECT_NE(record().find("argv[0]=slow.exe"), std::string::npos)
      << "run_process returned before the child had ended";
}

TEST_F(RunProcessTest, NeverSearchesPath) {
  // The only program of that name lies in a PATH folder, not the current one.
  const fs::path bin = folder_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(RECORD_CHILD_PATH, bin / "onpath.exe");
  // bin goes in front of the old PATH, so a search would find onpath.exe there and the expected
  // stop would not come.
  setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
  EXPECT_EXIT(
      run_process("onpath.exe", nullptr), ::testing::ExitedWithCode(util::kPanicExitStatus),
      test_support::fatal_stop("ERROR: onpath.exe does not exist.\n", "src/utils/util/utils.cc"));
}

TEST_F(RunProcessTest, AFileThatIsNoProgramReturnsSilently) {
  std::ofstream("notes.exe") << "not a program";
  // The execute permission is granted so that the content, not the mode, is what keeps the file
  // from starting.
  fs::permissions("notes.exe", fs::perms::owner_all);
  run_process("notes.exe", nullptr);
  EXPECT_FALSE(fs::exists(record_));
}

// The platform's answer under run_process: true only when the end was seen.
TEST(RunAndWait, TrueOnlyWhenTheChildsEndWasSeen) {
  struct Case {
    const char* name;
    const char* program;
    bool system_reaps_children;  // SIGCHLD ignored: the wait fails with ECHILD
    bool expected;
  };
  const Case cases[] = {
      {"ended", RECORD_CHILD_PATH, false, true},
      {"not started", "/nonexistent/program", false, false},
      {"reaped by the system", RECORD_CHILD_PATH, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct sigaction chosen {};
    struct sigaction previous {};
    // SIG_DFL is set explicitly because an ignored SIGCHLD can be inherited from whatever started
    // the tests.
    chosen.sa_handler = c.system_reaps_children ? SIG_IGN : SIG_DFL;
    sigaction(SIGCHLD, &chosen, &previous);
    const bool seen = platform::run_and_wait(c.program, nullptr);
    // Restored in each round, so that no ignored SIGCHLD reaches a later test.
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(seen, c.expected);
  }
}

}  // namespace
