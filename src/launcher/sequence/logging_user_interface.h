// A user interface that writes every message and question to the support log
// (support_log.h) and otherwise is the one it wraps.
//
// Contract: alert() logs the text, then shows it through `shown`; ask()
// asks through `shown`, then logs the question with the answer, and returns
// that answer. Every other call goes to `shown` unchanged. `shown` must
// outlive this one.
#ifndef BRINDEL_LAUNCHER_LOGGING_USER_INTERFACE_H_
#define BRINDEL_LAUNCHER_LOGGING_USER_INTERFACE_H_

#include "user_interface.h"

namespace launcher {

class LoggingUserInterface final : public UserInterface {
 public:
  explicit LoggingUserInterface(UserInterface& shown) : shown_(shown) {}

  void select_scheme() override { shown_.select_scheme(); }
  void alert(const char* text) override;
  bool ask(const char* text) override;
  void start_busy(const char* caption) override { shown_.start_busy(caption); }
  void stop_busy() override { shown_.stop_busy(); }
  void retitle_busy(const char* caption) override { shown_.retitle_busy(caption); }

 private:
  UserInterface& shown_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_LOGGING_USER_INTERFACE_H_
