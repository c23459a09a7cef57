// One run of the launcher's sequence in this process, with the question
// answered Yes and a hook that sees each step of the user interface as it
// happens (so a test can break the server at an exact point of the run).
//
// Contract: run_sequence() runs with `start` as the current folder and
// restores the previous current folder afterwards. The hook, when given, is
// called with "ask", "start:<caption>" and "stop:<caption>" before the
// scripted interface handles the call. The run is made with `options` and
// trusts the keys of `trust` (none: it verifies nothing).
#ifndef BRINDEL_TESTS_FAULT_SEQUENCE_RUN_H_
#define BRINDEL_TESTS_FAULT_SEQUENCE_RUN_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "manifest_trust.h"
#include "run_options.h"

namespace fault_test {

struct SequenceResult {
  int exit_code = -1;
  std::vector<std::string> alerts;
  int questions = 0;
};

using StepHook = std::function<void(const std::string& step)>;

SequenceResult run_sequence(const std::filesystem::path& start, const std::string& base_url,
                            const launcher::RunOptions& options, const StepHook& hook = {},
                            const launcher::ManifestTrust& trust = {});

}  // namespace fault_test

#endif  // BRINDEL_TESTS_FAULT_SEQUENCE_RUN_H_
