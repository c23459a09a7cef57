/*
 * Runs the launcher once against a scripted interface and gathers what it showed. HookedUi tells
 * the hook of ask, start and stop, then forwards to the scripted interface, whose records
 * run_sequence() copies into the result after the run.
 */
#include "sequence_run.h"

#include "current_folder_guard.h"
#include "launcher_sequence.h"
#include "scripted_ui.h"

namespace fault_test {

namespace {

class HookedUi final : public launcher::UserInterface {
 public:
  explicit HookedUi(const StepHook& hook) : hook_(hook) {}

  void select_scheme() override { inner.select_scheme(); }
  void alert(const char* text) override { inner.alert(text); }
  bool ask(const char* text) override {
    tell("ask");
    return inner.ask(text);
  }
  void start_busy(const char* caption) override {
    // Kept because stop_busy() gets no caption. retitle_busy() leaves it alone: after start "A"
    // and retitle "B", the hook still sees "stop:A".
    caption_ = caption;
    tell("start:" + caption_);
    inner.start_busy(caption);
  }
  void stop_busy() override {
    tell("stop:" + caption_);
    inner.stop_busy();
  }
  void retitle_busy(const char* caption) override { inner.retitle_busy(caption); }

  launcher_test::ScriptedUi inner{true};

 private:
  void tell(const std::string& step) const {
    // Calling an empty std::function would throw.
    if (hook_)
      hook_(step);
  }

  // A reference, so the hook must outlive this object; run_sequence() uses both within one call.
  const StepHook& hook_;
  std::string caption_;
};

}  // namespace

SequenceResult run_sequence(const std::filesystem::path& start, const std::string& base_url,
                            const launcher::RunOptions& options, const StepHook& hook,
                            const launcher::ManifestTrust& trust) {
  HookedUi ui(hook);
  std::string program = "brindellauncher";
  char* argv[] = {program.data(), nullptr};
  SequenceResult result;
  {
    test_support::CurrentFolderGuard in(start);
    result.exit_code = launcher::run_launcher(ui, 1, argv, base_url, trust, options);
  }
  result.alerts = ui.inner.alerts;
  result.questions = static_cast<int>(ui.inner.questions.size());
  return result;
}

}  // namespace fault_test
