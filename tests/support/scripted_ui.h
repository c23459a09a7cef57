// A user interface for driving the launcher's sequence without a display: it
// answers the question as scripted and records everything shown. It fails the
// running test when a message or the question comes while the busy indicator
// runs, or when an indicator is started twice, as the real toolkit may not be
// used by both threads at once.
#ifndef BRINDEL_TESTS_SUPPORT_SCRIPTED_UI_H_
#define BRINDEL_TESTS_SUPPORT_SCRIPTED_UI_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_interface.h"

namespace test_support {

class ScriptedUi final : public launcher::UserInterface {
 public:
  explicit ScriptedUi(bool answer) : answer_(answer) {}

  void select_scheme() override { ++schemes_selected; }
  void alert(const char* text) override {
    expect_idle("a message");
    alerts.push_back(text);
  }
  bool ask(const char* text) override {
    expect_idle("the question");
    questions.push_back(text);
    return answer_;
  }
  void start_busy(const char* caption) override {
    expect_idle("a busy indicator");
    busy_ = true;
    captions.push_back(caption);
  }
  void stop_busy() override { busy_ = false; }
  void retitle_busy(const char* caption) override {
    if (!busy_)
      ADD_FAILURE() << "a caption without a busy indicator";
    retitles.push_back(caption);
  }

  bool busy() const { return busy_; }

  int schemes_selected = 0;
  std::vector<std::string> alerts;
  std::vector<std::string> questions;
  std::vector<std::string> captions;
  std::vector<std::string> retitles;  // each caption given to a running indicator

 private:
  void expect_idle(const char* what) const {
    if (busy_)
      ADD_FAILURE() << what << " while the busy indicator runs";
  }

  bool answer_;
  bool busy_ = false;
};

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_SCRIPTED_UI_H_
