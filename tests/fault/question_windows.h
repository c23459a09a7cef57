// The launcher's question box on the X display, found and answered through
// one connection of the test's own (a program started for each look would
// flood the X server with connections on a busy machine).
//
// Contract: answer_all() presses Return (the "Yes" button) in every visible
// top-level FLTK window without a title, which is how FLTK shows its question
// and message boxes (the busy indicator's title is its caption), and returns
// how many it pressed in. Windows that vanish meanwhile are skipped. Without a
// display it does nothing.
#ifndef BRINDEL_TESTS_FAULT_QUESTION_WINDOWS_H_
#define BRINDEL_TESTS_FAULT_QUESTION_WINDOWS_H_

#include <X11/Xlib.h>

namespace fault_test {

class QuestionWindows {
 public:
  QuestionWindows();
  ~QuestionWindows();
  QuestionWindows(const QuestionWindows&) = delete;
  QuestionWindows& operator=(const QuestionWindows&) = delete;

  int answer_all();

 private:
  bool is_question(Window window);
  void press_return(Window window);

  Display* display_;
};

}  // namespace fault_test

#endif  // BRINDEL_TESTS_FAULT_QUESTION_WINDOWS_H_
