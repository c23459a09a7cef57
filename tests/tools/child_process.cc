/*
 * Spawns a process with redirected output and tracks it by polling. The constructor prepares
 * arguments, environment and file actions for posix_spawnp; running() reaps the child once it
 * ends, and wait(), stop() and the destructor build on that. pid_ is the shared state: it is
 * positive only while a child is still to be reaped. run() wraps one whole child life around a
 * temporary output file.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tools_test {
namespace {

namespace fs = std::filesystem;

// Inherited entries whose name is overridden are dropped before the overrides are appended: with
// "A=1" inherited and "A=2" given, only "A=2" remains.
std::vector<std::string> merged_environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> result;
  const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string current = *entry;
    bool replaced = false;
    for (const std::string& override_entry : overrides) {
      replaced = replaced || name_of(override_entry) == name_of(current);
    }
    if (!replaced) {
      result.push_back(current);
    }
  }
  result.insert(result.end(), overrides.begin(), overrides.end());
  return result;
}

// The pointers refer into `texts`, which must stay alive and unchanged while they are used; the
// closing null ends the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

Child::Child(const ChildOptions& options) {
  std::vector<std::string> argv = options.argv;
  std::vector<std::string> environment = merged_environment(options.environment);
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 1, options.output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the open of descriptor 1, since file actions run in the order they were added.
  posix_spawn_file_actions_adddup2(&files.actions, 1, 2);
  if (!options.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&files.actions, options.folder.c_str());
  }
  // Returns the error number itself. Both temporary pointer lists live until the call has
  // returned.
  const int error = posix_spawnp(&pid_, argv.at(0).c_str(), &files.actions, nullptr,
                                 pointers(argv).data(), pointers(environment).data());
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

Child::~Child() {
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Asking also reaps: the first call after the end stores the exit code and clears pid_, so a
// reused process id is never signalled later.
bool Child::running() {
  if (pid_ <= 0) {
    return false;
  }
  int status = 0;
  const pid_t ended = waitpid(pid_, &status, WNOHANG);
  if (ended == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }
  return ended == 0;
}

int Child::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

int Child::stop(std::chrono::milliseconds limit) {
  if (pid_ > 0) {
    // The guard above matters: kill() with -1 would signal every process this user may signal.
    kill(pid_, SIGTERM);
  }
  return wait(limit);
}

Finished run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
             const std::vector<std::string>& environment) {
  char name[] = "/tmp/tools_test_output_XXXXXX";
  const int descriptor = mkstemp(name);
  if (descriptor < 0) {
    throw std::runtime_error("cannot make a temporary file");
  }
  close(descriptor);
  Finished finished;
  {
    Child child({argv, name, {}, environment});
    finished.code = child.wait(limit);
  }
  finished.output = read_text(name);
  fs::remove(name);
  return finished;
}

// A file that cannot be opened reads as empty, so polling may begin before the log exists.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string wait_for_server_address(const fs::path& log, std::chrono::milliseconds limit) {
  const std::string marker = " at http://127.0.0.1:";
  const std::string text = wait_for_text(log, limit, [&marker](const std::string& t) {
    // The line feed shows that the port number is complete.
    const auto at = t.find(marker);
    return at != std::string::npos && t.find('\n', at) != std::string::npos;
  });
  const auto at = text.find(marker);
  if (at == std::string::npos || text.find('\n', at) == std::string::npos) {
    return "";
  }
  // Skips the four characters of " at ", so the result starts with the scheme.
  return text.substr(at + 4, text.find('\n', at) - at - 4);
}

}  // namespace tools_test
