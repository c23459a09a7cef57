// run_process on Windows against a real child that records what it was given:
// CreateProcessA's command line as the child's run-time library splits it.
#include <gtest/gtest.h>
#include <process.h>
#include <stdlib.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "fatal_stop.h"
#include "util/utils.h"

namespace fs = std::filesystem;

namespace {

void set_variable(const char* name, const std::string& value) {
  ASSERT_EQ(_putenv_s(name, value.c_str()), 0) << name;
}

// Wine lets go of an ended child's current folder a moment after the wait for
// the child has returned; until then the folder cannot be removed.
void remove_folder(const fs::path& folder) {
  std::error_code error;
  for (int attempt = 0; attempt < 50; ++attempt) {
    fs::remove_all(folder, error);
    if (!error)
      return;
    Sleep(100);
  }
  ADD_FAILURE() << "cannot remove " << folder << ": " << error.message();
}

std::string test_name() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class RunProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = fs::current_path();
    folder_ = fs::temp_directory_path() /
              ("run_process_test_" + std::to_string(_getpid()) + "_" + test_name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
    record_ = (folder_ / "record.txt").string();
    set_variable("RECORD_FILE", record_);
  }
  void TearDown() override {
    // An empty value removes the variable.
    set_variable("RECORD_FILE", "");
    set_variable("RECORD_SLEEP_MS", "");
    fs::current_path(original_);
    // A death test's child runs the set-up again, in a process (and a folder)
    // of its own, and never its tear-down: its folder goes here too.
    const std::string suffix = "_" + test_name();
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("run_process_test_", 0) == 0 && name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        remove_folder(entry.path());
      }
    }
  }

  void install_child(const fs::path& name) { fs::copy_file(RECORD_CHILD_PATH, folder_ / name); }

  std::string record() const {
    std::ifstream in(record_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path original_, folder_;
  std::string record_;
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
      // Quoted by run_process, the path reaches the child whole.
      {"with space.exe", "a", "argc=2\nargv[0]=with space.exe\nargv[1]=a\n"},
      {"sub\\client.exe", "\"two words\" b",
       "argc=3\nargv[0]=sub\\client.exe\nargv[1]=two words\nargv[2]=b\n"},
  };
  install_child("client.exe");
  install_child("with space.exe");
  fs::create_directories(folder_ / "sub");
  install_child(fs::path("sub") / "client.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    fs::remove(record_);
    run_process(c.program, c.arguments);
    EXPECT_EQ(record(), "cwd=" + fs::canonical(folder_).string() + "\n" + c.expected_argv);
  }
}

TEST_F(RunProcessTest, WaitsUntilTheChildHasEnded) {
  install_child("slow.exe");
  set_variable("RECORD_SLEEP_MS", "500");
  const auto started = std::chrono::steady_clock::now();
  run_process("slow.exe", nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  EXPECT_NE(record().find("argv[0]=slow.exe"), std::string::npos)
      << "run_process returned before the child had ended";
}

TEST_F(RunProcessTest, NeverSearchesPath) {
  // The only program of that name lies in a PATH folder, not the current one.
  const fs::path bin = folder_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(RECORD_CHILD_PATH, bin / "onpath.exe");
  set_variable("PATH", bin.string() + ";" + std::getenv("PATH"));
  EXPECT_EXIT(
      run_process("onpath.exe", nullptr), ::testing::ExitedWithCode(util::kPanicExitStatus),
      test_support::fatal_stop("ERROR: onpath.exe does not exist.\n", "src/utils/util/utils.cc"));
}

TEST_F(RunProcessTest, AFileThatIsNoProgramReturnsSilently) {
  std::ofstream("notes.exe") << "not a program";
  run_process("notes.exe", nullptr);
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
