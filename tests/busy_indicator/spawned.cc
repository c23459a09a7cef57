/*
 * Starts a child process with its own folder, redirected files and environment, and follows it
 * until it has been reaped. The constructor prepares all of this and spawns; ended() polls without
 * blocking and stores the exit code, on which wait() and the destructor rely. A child still
 * running when its object goes is killed and reaped.
 */
#include "spawned.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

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

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> variables = extra;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    bool replaced = false;
    for (const std::string& own : extra) {
      // Compares names up to and including '=', so an extra "A=1" displaces "A=2" but not "AB=2".
      // Each extra entry therefore needs an '='.
      replaced = replaced || text.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
    }
    if (!replaced)
      variables.push_back(text);
  }
  return variables;
}

// The pointers reach into `texts`, which must stay alive and unchanged while they are used.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Spawned::Spawned(const std::vector<std::string>& arguments, const SpawnOptions& options) {
  FileActions actions;
  // File actions run in the order they are added, so relative input and output paths are taken
  // from the new folder.
  if (!options.folder.empty())
    posix_spawn_file_actions_addchdir_np(actions.get(), options.folder.c_str());
  if (!options.input_file.empty())
    posix_spawn_file_actions_addopen(actions.get(), 0, options.input_file.c_str(), O_RDONLY, 0);
  if (!options.output_file.empty()) {
    posix_spawn_file_actions_addopen(actions.get(), 1, options.output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  std::vector<std::string> argument_texts = arguments;
  std::vector<std::string> environment = environment_with(options.extra_environment);
  const int error =
      posix_spawnp(&pid_, argument_texts.at(0).c_str(), actions.get(), nullptr,
                   pointers_to(argument_texts).data(), pointers_to(environment).data());
  if (error != 0)
    throw std::runtime_error("could not start " + arguments.at(0));
}

Spawned::~Spawned() {
  if (!ended()) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

bool Spawned::ended() {
  // A reaped pid cannot be waited for again, so later calls answer from the stored code.
  if (exit_code_)
    return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_)
    return false;
  // Death by signal is told as a shell does: SIGKILL, 9, gives 137.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

std::optional<int> Spawned::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended()) {
    if (std::chrono::steady_clock::now() > deadline) {
      // Polling on after the kill reaps the child and stores its code, leaving the destructor
      // nothing to do.
      kill(pid_, SIGKILL);
      while (!ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return exit_code_;
}

bool run_to_end(const std::vector<std::string>& arguments, const SpawnOptions& options) {
  Spawned child(arguments, options);
  // A timeout gives nullopt, which does not equal 0 and so counts as failure.
  return child.wait(std::chrono::minutes(1)) == 0;
}
