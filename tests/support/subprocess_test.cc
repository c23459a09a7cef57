// Subprocess against real programs: record_child, which records how it was
// started and ends as told, and the system's own env, cat, ls and timeout.
#include "subprocess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_content.h"
#include "temp_dir.h"
#include "test_data.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Shorter than the 60 seconds that the sleeping children take, so none of them ends by itself
// inside a wait of this length.
constexpr auto kLimit = 30s;

// The processes of `group` that have not ended (zombies have).
std::vector<pid_t> live_members(pid_t group) {
  std::vector<pid_t> members;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // "pid (command) state ppid pgrp ...", where the command may hold anything.
    const std::string stat = file_content(entry.path() / "stat").value_or("");
    // Searching from the end skips brackets within the command: in "42 (a) b) S 1 40" the fields
    // read are S, 1 and 40.
    const auto after_command = stat.rfind(')');
    // A process that ended between the listing and the read leaves an empty text here and is
    // passed over.
    if (after_command == std::string::npos)
      continue;
    char state = 0;
    long parent = 0, process_group = 0;
    std::istringstream(stat.substr(after_command + 1)) >> state >> parent >> process_group;
    if (process_group == group && state != 'Z' && state != 'X')
      members.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return members;
}

// Tests the condition before the clock, so one that already holds returns true without a sleep;
// false comes only after kLimit of polling.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(SubprocessTest, ExitCodeSignalAndTimeOutAreToldApart) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    int signal_to_send;  // 0: none
    std::chrono::milliseconds limit;
    ExitStatus expected;
  };
  const Case cases[] = {
      {"exits with 0", {}, 0, kLimit, exited(0)},
      {"exits with 3", {"RECORD_EXIT=3"}, 0, kLimit, exited(3)},
      // 128 + a signal is what a shell reports for a signal; it is still a code.
      {"exits with 137", {"RECORD_EXIT=137"}, 0, kLimit, exited(137)},
      {"ended by SIGTERM", {"RECORD_SLEEP_MS=60000"}, SIGTERM, kLimit, killed_by(SIGTERM)},
      {"ended by SIGKILL", {"RECORD_SLEEP_MS=60000"}, SIGKILL, kLimit, killed_by(SIGKILL)},
      {"outlasts its limit", {"RECORD_SLEEP_MS=60000"}, 0, 200ms, timed_out()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subprocess child({RECORD_CHILD_PATH}, SpawnOptions().with(c.environment));
    // Goes to the child alone and past the object's own methods; the child is not reaped yet, so
    // the pid is still its own.
    if (c.signal_to_send != 0)
      ::kill(child.pid(), c.signal_to_send);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(child.wait(c.limit), c.expected);
    // 20 s lies below both the 60 s sleep and kLimit, so a signal without effect or a missed limit
    // shows up here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s) << "the wait outlasted its purpose";
    EXPECT_FALSE(child.running());
    // For the last case this also shows that timed_out() stays in place of the SIGKILL that ended
    // the child.
    EXPECT_EQ(child.status(), c.expected) << "the status is kept";
    // The child leads its group, so its pid is also the group's id.
    EXPECT_TRUE(live_members(child.pid()).empty()) << "the child still runs";
  }
}

TEST(SubprocessTest, EnvironmentIsTheTestsWithTheChangesApplied) {
  setenv("SUBPROCESS_TEST_KEPT", "kept", 1);
  setenv("SUBPROCESS_TEST_REPLACED", "old", 1);
  setenv("SUBPROCESS_TEST_REMOVED", "old", 1);
  // Longer names that start like a changed one are not changed with it.
  setenv("SUBPROCESS_TEST_REPLACED_TOO", "kept", 1);
  setenv("SUBPROCESS_TEST_REMOVED_TOO", "kept", 1);
  // The four changes cover a value that itself holds an equals sign, a removal, an empty value,
  // and the removal of a name that is not set, which must do nothing.
  const Finished finished =
      run({"env"}, kLimit,
          SpawnOptions().with({"SUBPROCESS_TEST_REPLACED=new=value", "SUBPROCESS_TEST_REMOVED",
                               "SUBPROCESS_TEST_ADDED=", "SUBPROCESS_TEST_NEVER_SET"}));
  // Cleared before the first assertion, so a failing run leaves nothing behind for later tests in
  // this process.
  for (const char* name :
       {"SUBPROCESS_TEST_KEPT", "SUBPROCESS_TEST_REPLACED", "SUBPROCESS_TEST_REMOVED",
        "SUBPROCESS_TEST_REPLACED_TOO", "SUBPROCESS_TEST_REMOVED_TOO"})
    unsetenv(name);
  ASSERT_EQ(finished.status, exited(0)) << finished.output;

  std::vector<std::string> ours;
  bool path_inherited = false;
  for (const std::string& line : lines_of(finished.output)) {
    if (line.rfind("SUBPROCESS_TEST_", 0) == 0)
      ours.push_back(line);
    path_inherited = path_inherited || line.rfind("PATH=", 0) == 0;
  }
  // Sorting makes the comparison independent of the order in which env prints; '=' sorts before
  // '_', which puts REPLACED=new=value ahead of REPLACED_TOO.
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, (std::vector<std::string>{"SUBPROCESS_TEST_ADDED=", "SUBPROCESS_TEST_KEPT=kept",
                                            "SUBPROCESS_TEST_REMOVED_TOO=kept",
                                            "SUBPROCESS_TEST_REPLACED=new=value",
                                            "SUBPROCESS_TEST_REPLACED_TOO=kept"}));
  EXPECT_TRUE(path_inherited) << "a bare name removes only itself";
}

TEST(SubprocessTest, KillingTheGroupReachesAGrandchild) {
  struct Case {
    const char* name;
    // Takes the optional rather than the Subprocess, so that the third case can destroy the object
    // with reset().
    std::function<void(std::optional<Subprocess>&)> end;
  };
  const Case cases[] = {
      {"kill_group", [](std::optional<Subprocess>& c) { c->kill_group(); }},
      {"a wait that times out", [](std::optional<Subprocess>& c) { c->wait(0ms); }},
      {"the destructor", [](std::optional<Subprocess>& c) { c.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // timeout starts sleep as its child and, killed itself, cannot pass on
    // a SIGKILL: only a signal to the whole group reaches sleep.
    std::optional<Subprocess> child;
    child.emplace(std::vector<std::string>{"timeout", "60", "sleep", "60"});
    // Kept apart because after reset() there is no object left to ask for the pid.
    const pid_t group = child->pid();
    // Both programs, timeout and sleep, must be there first; a kill before sleep exists would
    // prove nothing.
    ASSERT_TRUE(eventually([group] { return live_members(group).size() == 2; }))
        << "timeout did not start sleep";
    c.end(child);
    // The Subprocess reaps only timeout; sleep ends in its own time after the signal, hence the
    // polling.
    EXPECT_TRUE(eventually([group] { return live_members(group).empty(); }))
        << "a program of the group outlived the kill";
    // After a failed check this ends the leftover sleep instead of leaving it to run for up to a
    // minute.
    if (!live_members(group).empty())
      ::kill(-group, SIGKILL);
  }
}

TEST(SubprocessTest, RunsInItsFolderWithItsArgumentsAndFiles) {
  const TempDir folder;
  const fs::path record = folder.path() / "record.txt";
  // The text with a space and the empty text must each arrive as one argument; with the program's
  // name that makes argc 3.
  Subprocess child({RECORD_CHILD_PATH, "two words", ""},
                   SpawnOptions().in(folder.path()).with({"RECORD_FILE=" + record.string()}));
  ASSERT_EQ(child.wait(kLimit), exited(0));
  EXPECT_EQ(file_content(record), "cwd=" + folder.path().string() + "\nargc=3\nargv[0]=" +
                                      RECORD_CHILD_PATH + "\nargv[1]=two words\nargv[2]=\n");

  // Standard input from a file, or else from nothing: a program that reads it
  // never waits for the test's own.
  std::ofstream(folder.path() / "input.txt") << "line one\nline two\n";
  EXPECT_EQ(run({"cat"}, kLimit, SpawnOptions().reading(folder.path() / "input.txt")).output,
            "line one\nline two\n");
  const Finished nothing = run({"cat"}, kLimit);
  EXPECT_EQ(nothing.status, exited(0));
  EXPECT_EQ(nothing.output, "");

  // run() keeps standard output and standard error alike.
  const Finished listed = run({"ls", folder.path().string(), "no-such-entry"}, kLimit,
                              SpawnOptions().in(folder.path()));
  // ls ends with 2 when a named entry cannot be accessed, yet still lists the folder, so one run
  // writes to both streams.
  EXPECT_EQ(listed.status, exited(2));
  EXPECT_NE(listed.output.find("input.txt"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("no-such-entry"), std::string::npos) << listed.output;
}

TEST(SubprocessTest, WhatCannotBeStartedThrows) {
  const TempDir folder;
  const fs::path not_a_program = folder.path() / "notes.txt";
  std::ofstream(not_a_program) << "not a program";
  // With execute permission granted, it is the file's content that makes the start fail.
  fs::permissions(not_a_program, fs::perms::owner_all);
  const struct {
    const char* name;
    std::string program;
    // An empty folder leaves the test's own in place; the last case names a program that exists,
    // so it is the change of folder that fails.
    fs::path folder;
  } cases[] = {
      {"no such program", "no-such-program-anywhere", {}},
      {"no program at that path", (folder.path() / "missing").string(), {}},
      {"no program in that file", not_a_program.string(), {}},
      {"no such folder", RECORD_CHILD_PATH, folder.path() / "missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(Subprocess({c.program}, SpawnOptions().in(c.folder)), std::runtime_error);
  }
}

}  // namespace
}  // namespace test_support
