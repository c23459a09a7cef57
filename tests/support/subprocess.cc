/*
 * Starts a program with posix_spawnp in a process group of its own and follows it with waitpid
 * until its end. The constructor turns SpawnOptions into file actions, attributes and an
 * environment list; after that, pid_ and status_ hold all the state. status_ stays empty until the
 * child is reaped, which happens in running() or in reap_blocking(). wait(), kill_group(), stop()
 * and the destructor ask running() first, so a process id that was already given back is neither
 * waited for nor signalled.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "file_content.h"
#include "temp_dir.h"

extern char** environ;

namespace test_support {

namespace {

constexpr const char* kNoInput = "/dev/null";
constexpr std::chrono::milliseconds kPollInterval{2};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

std::string name_of(const std::string& variable) {
  // "A=b=c" gives "A"; without an equals sign find() returns npos and substr() keeps the whole
  // text.
  return variable.substr(0, variable.find('='));
}

std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
  for (const std::string& change : changes) {
    const std::string name = name_of(change);
    variables.erase(std::remove_if(variables.begin(), variables.end(),
                                   [&name](const std::string& v) { return name_of(v) == name; }),
                    variables.end());
    if (change.find('=') != std::string::npos)
      variables.push_back(change);
  }
  return variables;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn call returns; the null pointer ends the list, as exec expects.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The child carries the actions out in this order: the files are opened before the folder changes,
// so relative input and output paths count from the test's current folder.
void add_files(FileActions& actions, const SpawnOptions& options) {
  const std::string input = options.input.empty() ? kNoInput : options.input.string();
  posix_spawn_file_actions_addopen(actions.get(), 0, input.c_str(), O_RDONLY, 0);
  if (!options.output.empty()) {
    posix_spawn_file_actions_addopen(actions.get(), 1, options.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // dup2 makes both descriptors share one file offset, so neither stream writes over the other.
    if (options.errors_to_output)
      posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
  }
  if (!options.folder.empty())
    posix_spawn_file_actions_addchdir_np(actions.get(), options.folder.c_str());
}

ExitStatus status_of(int wait_status) {
  // waitpid is called without WUNTRACED, so a child that did not exit was ended by a signal, not
  // merely stopped.
  return WIFEXITED(wait_status) ? exited(WEXITSTATUS(wait_status))
                                : killed_by(WTERMSIG(wait_status));
}

}  // namespace

Subprocess::Subprocess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty())
    throw std::runtime_error("no program to start");
  FileActions actions;
  add_files(actions, options);
  SpawnAttributes attributes;
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid, which is why -pid_ addresses the
  // whole group later.
  posix_spawnattr_setpgroup(attributes.get(), 0);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = environment_with(options.environment);
  const int error = posix_spawnp(&pid_, arguments[0].c_str(), actions.get(), attributes.get(),
                                 pointers_to(arguments).data(), pointers_to(environment).data());
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
}

Subprocess::~Subprocess() {
  try {
    kill_group();
  } catch (const std::runtime_error&) {
    // Reaped behind this object's back: there is no child left to end.
  }
}

bool Subprocess::running() {
  if (status_)
    return false;
  int wait_status = 0;
  const pid_t ended = waitpid(pid_, &wait_status, WNOHANG);
  if (ended < 0 && errno != EINTR)
    throw std::runtime_error("cannot wait for process " + std::to_string(pid_));
  // Zero means still running; an interrupted call counts as running too and is repeated at the
  // next poll.
  if (ended != pid_)
    return true;
  status_ = status_of(wait_status);
  return false;
}

ExitStatus Subprocess::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // The kill has to come before the status is set: kill_group() would take a set status as an
      // ended child and send nothing. timed_out() then replaces what kill_group() recorded.
      kill_group();
      status_ = timed_out();
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return *status_;
}

ExitStatus Subprocess::kill_group() {
  // While the leader is not reaped its id is still the group's, so the
  // signal cannot reach a stranger's group.
  if (running()) {
    ::kill(-pid_, SIGKILL);
    reap_blocking();
  }
  return *status_;
}

ExitStatus Subprocess::stop(std::chrono::milliseconds limit) {
  if (running())
    ::kill(-pid_, SIGTERM);
  return wait(limit);
}

void Subprocess::reap_blocking() {
  int wait_status = 0;
  pid_t ended = -1;
  do {
    ended = waitpid(pid_, &wait_status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended != pid_)
    throw std::runtime_error("cannot reap process " + std::to_string(pid_));
  status_ = status_of(wait_status);
}

Finished run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
             SpawnOptions options) {
  const TempDir scratch;
  // A file takes output without a reader, so the child cannot block on a full pipe, and what it
  // wrote before a timeout is still there to read.
  options.output = scratch.path() / "output";
  options.errors_to_output = true;
  Finished finished{Subprocess(argv, options).wait(limit), ""};
  finished.output = file_content(options.output).value_or("");
  return finished;
}

}  // namespace test_support
