// The busy indicator around one long step, as a scope.
//
// Contract: a BusyScope calls ui.start_busy(caption) when it is made and
// ui.stop_busy() when it goes, so every start has exactly one stop, on every
// way out of the step, and the stop has returned before the code after the
// scope shows anything. `ui` and `caption` must outlive the scope.
#ifndef BRINDEL_LAUNCHER_BUSY_SCOPE_H_
#define BRINDEL_LAUNCHER_BUSY_SCOPE_H_

#include "user_interface.h"

namespace launcher {

class BusyScope {
 public:
  BusyScope(UserInterface& ui, const char* caption) : ui_(ui) { ui_.start_busy(caption); }
  ~BusyScope() { ui_.stop_busy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  UserInterface& ui_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_BUSY_SCOPE_H_
