#include "logging_user_interface.h"

#include "support_log.h"
#include "support_log_lines.h"

namespace launcher {

// Logged before it is shown: the box waits for the participant, who may end
// the program there instead.
void LoggingUserInterface::alert(const char* text) {
  support_log(message_line(text));
  shown_.alert(text);
}

bool LoggingUserInterface::ask(const char* text) {
  const bool answer = shown_.ask(text);
  support_log(question_line(text, answer));
  return answer;
}

}  // namespace launcher
