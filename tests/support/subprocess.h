// Programs that a test starts and owns: no shell, the arguments as a list, a
// process group of their own, and a deadline on every wait.
//
// Contract: a Subprocess runs argv[0] (looked up along PATH when it holds no
// "/"; no argument is interpreted) as the leader of a new process group, so
// that kill_group() and stop() also reach every program it started. Its
// environment is the test's, as it is at the start, changed by
// SpawnOptions::environment in order: "NAME=value" sets NAME, a bare "NAME"
// removes it, and every other variable is inherited. The constructor throws
// std::runtime_error when the program cannot be started (not found, not a
// program, no such folder, an output file that cannot be made).
//
// The child is reaped only through this object, so its process id stays its
// own as long as running() is true, and no signal sent through this object
// can reach another process. A Subprocess destroyed while its child still runs
// kills the child's group and reaps the child: no test leaves it behind.
// Programs of the group that outlive a leader that ended by itself are not
// looked for.
#ifndef BRINDEL_TESTS_SUPPORT_SUBPROCESS_H_
#define BRINDEL_TESTS_SUPPORT_SUBPROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exit_status.h"

namespace test_support {

// Set field by field, or in a chain: SpawnOptions().in(folder).with({...}).
struct SpawnOptions {
  std::filesystem::path folder;          // where it runs; empty: the test's current folder
  std::vector<std::string> environment;  // "NAME=value" or "NAME", see above
  std::filesystem::path input;           // standard input; empty: /dev/null
  std::filesystem::path output;          // standard output, emptied first; empty: the test's
  bool errors_to_output = false;         // standard error to `output` too

  SpawnOptions& in(std::filesystem::path where) {
    folder = std::move(where);
    return *this;
  }
  SpawnOptions& with(std::vector<std::string> changes) {
    environment = std::move(changes);
    return *this;
  }
  SpawnOptions& reading(std::filesystem::path file) {
    input = std::move(file);
    return *this;
  }
  // Standard output, and with `errors_too` standard error, to `file`.
  SpawnOptions& writing(std::filesystem::path file, bool errors_too = false) {
    output = std::move(file);
    errors_to_output = errors_too;
    return *this;
  }
};

class Subprocess {
 public:
  explicit Subprocess(const std::vector<std::string>& argv, const SpawnOptions& options = {});
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  pid_t pid() const { return pid_; }
  // True until the child has ended; reaps it as soon as it has.
  bool running();
  // How it ended, once it has.
  std::optional<ExitStatus> status() const { return status_; }
  // Waits up to `limit` for the end. Still running then, the group is killed
  // and the status is timed_out().
  ExitStatus wait(std::chrono::milliseconds limit);
  // SIGKILL to the whole group now; the status, killed_by(SIGKILL) unless
  // the child had ended before.
  ExitStatus kill_group();
  // SIGTERM to the whole group, then wait(limit).
  ExitStatus stop(std::chrono::milliseconds limit);

 private:
  void reap_blocking();

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

struct Finished {
  ExitStatus status;
  std::string output;  // standard output and error, interleaved as written
};

// Runs `argv` to its end (or for `limit` at the most) and keeps what it
// wrote; `options.output` is not used.
Finished run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
             SpawnOptions options = {});

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_SUBPROCESS_H_
