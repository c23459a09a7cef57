// One run of the launcher's sequence in this process, as the tests of every
// folder drive it: a scripted user interface (scripted_ui.h) against the real
// test server, with what the run showed gathered for the test.
//
// Contract: run_sequence() runs run_launcher() with `start` as the current
// folder, restoring the previous current folder afterwards, with the program
// name and then `args` as its arguments, `mirrors` after the server, the keys of `trust` (none: it
// verifies nothing) and the run's `options`. The question is answered
// `answer`. The hook, when given, is called with "ask", "start:<caption>",
// "stop:<caption>" and "retitle:<caption>" before the interface handles the
// call, so that a test can change the server at an exact point of the run.
// The result holds the exit code, everything the interface was given, whether
// an indicator was still running at the end, and what the run wrote to
// standard error.
#ifndef BRINDEL_TESTS_SUPPORT_SEQUENCE_RUN_H_
#define BRINDEL_TESTS_SUPPORT_SEQUENCE_RUN_H_

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "manifest_trust.h"
#include "run_options.h"

namespace test_support {

using StepHook = std::function<void(const std::string& step)>;

struct SequenceRun {
  SequenceRun(std::filesystem::path start_folder, std::string server,
              launcher::RunOptions run_options, launcher::ManifestTrust trusted = {})
      : start(std::move(start_folder)),
        base_url(std::move(server)),
        options(std::move(run_options)),
        trust(std::move(trusted)) {}

  std::filesystem::path start;
  std::string base_url;
  launcher::RunOptions options;
  launcher::ManifestTrust trust;
  std::vector<std::string> args;     // after the program's name
  std::vector<std::string> mirrors;  // copies of the server's folder, tried after it
  bool answer = true;
  StepHook hook;
};

struct SequenceResult {
  int exit_code = -1;
  std::vector<std::string> alerts;
  std::vector<std::string> questions;
  std::vector<std::string> captions;
  std::vector<std::string> retitles;
  int schemes_selected = 0;
  bool busy_at_end = false;
  std::string errors;  // standard error
};

SequenceResult run_sequence(const SequenceRun& run);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_SEQUENCE_RUN_H_
