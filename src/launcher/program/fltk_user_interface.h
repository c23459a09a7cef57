// The launcher's user interface with FLTK: the "gtk+" scheme, fl_alert,
// fl_ask and the busy indicator window.
//
// Contract: as UserInterface. Needs an X display (or the Windows desktop) from
// the first call on.
#ifndef BRINDEL_LAUNCHER_FLTK_USER_INTERFACE_H_
#define BRINDEL_LAUNCHER_FLTK_USER_INTERFACE_H_

#include "user_interface.h"

namespace launcher {

class FltkUserInterface final : public UserInterface {
 public:
  void select_scheme() override;
  void alert(const char* text) override;
  bool ask(const char* text) override;
  void start_busy(const char* caption) override;
  void stop_busy() override;
  void retitle_busy(const char* caption) override;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_FLTK_USER_INTERFACE_H_
