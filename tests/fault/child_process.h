// The built launcher as the fault sweep runs it: started, killed at chosen
// moments, and its question answered on the X display.
//
// Contract: a ChildProcess is started with posix_spawnp in `folder`, in a
// process group of its own, with the test's environment plus `variables`
// ("NAME=value", replacing variables of the same name). Its destructor kills
// and reaps a child that still runs, so no process outlives its test. Statuses are the exit code,
// or 128 + the signal that ended the child.
#ifndef BRINDEL_TESTS_FAULT_CHILD_PROCESS_H_
#define BRINDEL_TESTS_FAULT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fault_test {

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& folder,
               const std::vector<std::string>& variables = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // True while the child has not ended (reaps it when it has).
  bool running();
  // The status once the child has ended; after `limit` it is killed and -1 is
  // returned.
  int wait(std::chrono::milliseconds limit);
  // SIGKILL now to the child and every process it started; the status (128 +
  // SIGKILL unless it had ended already).
  int kill_now();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// While it exists, answers "Yes" (the Return key) to every question box that
// FLTK shows on the display (question_windows.h), from a thread of its own.
class QuestionAnswerer {
 public:
  QuestionAnswerer();
  ~QuestionAnswerer();
  QuestionAnswerer(const QuestionAnswerer&) = delete;
  QuestionAnswerer& operator=(const QuestionAnswerer&) = delete;

  int answers() const { return answers_.load(); }

 private:
  void answer_loop();

  std::atomic<bool> stop_{false};
  std::atomic<int> answers_{0};
  std::thread thread_;
};

}  // namespace fault_test

#endif  // BRINDEL_TESTS_FAULT_CHILD_PROCESS_H_
