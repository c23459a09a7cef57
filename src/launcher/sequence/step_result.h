// What the sequence's steps give back.
//
// Contract: a StepResult is what one download or unpacking gives its step:
// whether the step may go on and, when it failed for want of disk space, the
// shortage; whether a download failed as its body was not the file
// asked for; and whether it failed as the server said it has no such file
// (404 or 410 from the last base tried). An Outcome is what a step gives the sequence: nothing when
// the run goes on, else the exit code the run ends with, the step having shown its one message
// already (end_with() shows it and gives the code; end_failed() shows the shortage's message when
// there is one, else `otherwise`).
#ifndef BRINDEL_LAUNCHER_STEP_RESULT_H_
#define BRINDEL_LAUNCHER_STEP_RESULT_H_

#include <optional>
#include <string>

#include "fixed_names.h"
#include "free_space.h"
#include "user_interface.h"

namespace launcher {

// True, as a condition, when the step may go on.
struct StepResult {
  bool done = false;
  std::optional<DiskShortage> shortage;  // why it failed, when that was the disk
  bool refused = false;  // a download whose body its check refused: not the file listed
  bool absent = false;   // the server answered that it has no such file
  explicit operator bool() const { return done; }
};

// The message for a failed step: the shortage's, or else `otherwise`.
inline std::string failure_message(const StepResult& result, const char* otherwise) {
  return result.shortage ? shortage_message(*result.shortage) : otherwise;
}

using Outcome = std::optional<int>;

inline Outcome end_with(UserInterface& ui, const char* message, int exit_code) {
  ui.alert(message);
  return exit_code;
}

inline Outcome end_failed(UserInterface& ui, const StepResult& result, const char* otherwise) {
  return end_with(ui, failure_message(result, otherwise).c_str(), kExitFailure);
}

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_STEP_RESULT_H_
