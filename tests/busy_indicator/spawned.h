// Programs that a test starts: no shell, arguments as a list, standard input
// and output optionally from and to files.
//
// Contract: a Spawned owns its child from start to reaping. If the test ends
// before the child did, the destructor kills it and reaps it, so no process
// outlives the test. The program is looked up along PATH like a shell would,
// but nothing of the arguments is interpreted.
#ifndef BRINDEL_TESTS_BUSY_INDICATOR_SPAWNED_H_
#define BRINDEL_TESTS_BUSY_INDICATOR_SPAWNED_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct SpawnOptions {
  std::string folder;                          // empty: the test's current folder
  std::string input_file;                      // empty: inherited
  std::string output_file;                     // empty: inherited
  std::vector<std::string> extra_environment;  // "NAME=value", replacing NAME
};

class Spawned {
 public:
  // Throws std::runtime_error when the program could not be started.
  Spawned(const std::vector<std::string>& arguments, const SpawnOptions& options = {});
  ~Spawned();
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  pid_t pid() const { return pid_; }
  // True once the child has ended (and has been reaped).
  bool ended();
  // The exit code once ended; 128 + the signal when a signal ended it.
  std::optional<int> exit_code() const { return exit_code_; }
  // Waits up to `limit` for the end; kills the child if it is still running
  // then. The exit code, or nothing after a kill for time.
  std::optional<int> wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// Runs one program to its end (at most a minute); true for exit code 0.
bool run_to_end(const std::vector<std::string>& arguments, const SpawnOptions& options = {});

#endif  // BRINDEL_TESTS_BUSY_INDICATOR_SPAWNED_H_
