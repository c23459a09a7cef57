/*
 * Runs the launcher's sequence once inside the test process and gathers its exit code, error
 * output and everything shown into one result. HookedUi passes each call on to a ScriptedUi; for
 * the question and the busy indicator it tells the hook first, so the hook sees the state from
 * before that step.
 */
#include "sequence_run.h"

#include <gtest/gtest.h>

#include "current_folder_guard.h"
#include "launcher_sequence.h"
#include "scripted_ui.h"

namespace test_support {

namespace {

// The scripted interface, with the hook told of each call first.
class HookedUi final : public launcher::UserInterface {
 public:
  HookedUi(bool answer, const StepHook& hook) : inner(answer), hook_(hook) {}

  void select_scheme() override { inner.select_scheme(); }
  void alert(const char* text) override { inner.alert(text); }
  bool ask(const char* text) override {
    tell("ask");
    return inner.ask(text);
  }
  void start_busy(const char* caption) override {
    // Kept because stop_busy() gets no caption. A retitle does not change it, so the stop step
    // carries the caption of its start.
    caption_ = caption;
    tell("start:" + caption_);
    inner.start_busy(caption);
  }
  void stop_busy() override {
    tell("stop:" + caption_);
    inner.stop_busy();
  }
  void retitle_busy(const char* caption) override {
    tell(std::string("retitle:") + caption);
    inner.retitle_busy(caption);
  }

  ScriptedUi inner;

 private:
  void tell(const std::string& step) const {
    if (hook_)
      hook_(step);
  }

  // A reference into the SequenceRun, which must outlive this object.
  const StepHook& hook_;
  std::string caption_;
};

}  // namespace

SequenceResult run_sequence(const SequenceRun& run) {
  HookedUi ui(run.answer, run.hook);
  std::vector<std::string> args = {"brindellauncher"};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must not grow or change from here on.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  SequenceResult result;
  ::testing::internal::CaptureStderr();
  {
    const CurrentFolderGuard in(run.start);
    result.exit_code = launcher::run_launcher(ui, static_cast<int>(args.size()), argv.data(),
                                              run.base_url, run.mirrors, run.trust, run.options);
  }
  result.errors = ::testing::internal::GetCapturedStderr();
  result.alerts = ui.inner.alerts;
  result.questions = ui.inner.questions;
  result.captions = ui.inner.captions;
  result.retitles = ui.inner.retitles;
  result.schemes_selected = ui.inner.schemes_selected;
  result.busy_at_end = ui.inner.busy();
  return result;
}

}  // namespace test_support
