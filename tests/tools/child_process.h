// Starts the tools and the launcher as real processes for the tests, with
// time limits on every wait.
//
// Contract: a Child runs `argv` (found along PATH when argv[0] has no "/") in
// `folder` (the test's own folder when empty), with the test's environment
// plus `environment` ("NAME=VALUE" entries replace same-named ones), standard
// input from /dev/null and standard output and error both appended to
// `output`. The destructor kills a child that still runs and reaps it, so no
// test leaves a process behind.
#ifndef BRINDEL_TESTS_TOOLS_CHILD_PROCESS_H_
#define BRINDEL_TESTS_TOOLS_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tools_test {

struct ChildOptions {
  std::vector<std::string> argv;
  std::filesystem::path output;
  std::filesystem::path folder;
  std::vector<std::string> environment;
};

class Child {
 public:
  explicit Child(const ChildOptions& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit code; -1 when the child died by a signal or did not end within
  // `limit` (it is killed then).
  int wait(std::chrono::milliseconds limit);
  // SIGTERM, then wait(limit).
  int stop(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

struct Finished {
  int code = -1;
  std::string output;
};

// Runs a child to its end (or `limit`) and returns its exit code and output.
Finished run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
             const std::vector<std::string>& environment = {});

std::string read_text(const std::filesystem::path& file);

// The address that brindel-serve names in the first line of its log
// ("... at http://127.0.0.1:PORT"), once it is there; empty after `limit`.
std::string wait_for_server_address(const std::filesystem::path& log,
                                    std::chrono::milliseconds limit);

// Polls `file` until `found(text)` holds or `limit` passes; the last text read.
template <typename Predicate>
std::string wait_for_text(const std::filesystem::path& file, std::chrono::milliseconds limit,
                          Predicate found);

}  // namespace tools_test

#include "child_process_inl.h"

#endif  // BRINDEL_TESTS_TOOLS_CHILD_PROCESS_H_
