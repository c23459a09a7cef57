/*
 * Runs a program in its own process group and tracks it through two fields: pid_, positive once
 * the spawn succeeded, and status_, which stays negative until the child is reaped. Polling,
 * waiting and killing all go through running(), so the child is reaped once and its status is kept
 * for later calls. Separately, a background thread keeps answering question windows until its
 * owner is destroyed.
 */
#include "child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "question_windows.h"

extern char** environ;

namespace fault_test {

namespace {

std::string name_of(const std::string& variable) {
  return variable.substr(0, variable.find('='));
}

std::vector<std::string> environment_with(const std::vector<std::string>& variables) {
  std::vector<std::string> all = variables;
  for (char** v = environ; *v != nullptr; ++v) {
    bool replaced = false;
    // Names are compared whole, so "PATH=x" replaces PATH but leaves PATH_EXTRA inherited.
    for (const std::string& own : variables) replaced = replaced || name_of(own) == name_of(*v);
    if (!replaced)
      all.push_back(*v);
  }
  return all;
}

// The pointers refer into the caller's strings, so `texts` must stay alive and unchanged while
// they are used. The closing null is the end mark posix_spawnp requires.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int status_of(int wait_status) {
  // A child ended by SIGKILL (9) gives 128 + 9 = 137.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& folder,
                           const std::vector<std::string>& variables) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = environment_with(variables);
  std::vector<char*> argument_pointers = pointers_to(arguments);
  std::vector<char*> environment_pointers = pointers_to(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // A group of its own, so that a kill also takes the programs it started
  // (the launcher's client), as a power cut would.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's own pid the group id, which is why kill_now() can signal -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  if (posix_spawnp(&pid_, arguments[0].c_str(), &actions, &attributes, argument_pointers.data(),
                   environment_pointers.data()) != 0) {
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (running())
    kill_now();
}

bool ChildProcess::running() {
  // A reaped pid may be reused by the system, so it is never waited for again.
  if (pid_ <= 0 || status_ >= 0)
    return false;
  int wait_status = 0;
  if (waitpid(pid_, &wait_status, WNOHANG) != pid_)
    return true;
  status_ = status_of(wait_status);
  return false;
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    // Checked only after running(), so a child that ended during the last sleep still reports its
    // real status.
    if (std::chrono::steady_clock::now() > deadline) {
      kill_now();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_;
}

int ChildProcess::kill_now() {
  // Without a live child nothing may be signalled: after a failed spawn pid_ is -1, and -pid_
  // would name process 1.
  if (!running())
    return status_;
  ::kill(-pid_, SIGKILL);
  int wait_status = 0;
  // Blocks until the killed child is reaped, leaving no zombie.
  waitpid(pid_, &wait_status, 0);
  status_ = status_of(wait_status);
  return status_;
}

// The thread uses stop_ and answers_ at once, so thread_ must stay declared after them.
QuestionAnswerer::QuestionAnswerer() : thread_([this] { answer_loop(); }) {}

QuestionAnswerer::~QuestionAnswerer() {
  stop_ = true;
  // May take a full round of answer_loop(), including its 100 ms sleep, before the thread sees
  // stop_.
  thread_.join();
}

void QuestionAnswerer::answer_loop() {
  QuestionWindows windows;
  while (!stop_) {
    answers_ += windows.answer_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace fault_test
