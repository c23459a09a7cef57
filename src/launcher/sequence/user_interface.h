// What the launcher shows the user: the look, messages, the one question and
// the busy indicator around long steps.
//
// Contract: every call comes from the main thread. alert() and ask() return
// only when the user has dismissed the box; ask() is true only for "Yes"
// (closing the box counts as No). start_busy() is always followed by
// stop_busy() before the next start_busy(), alert() or ask(); `caption` stays
// valid until that stop has returned. retitle_busy() replaces the caption of
// the running indicator (between a start and its stop only) with a copy of
// `caption`. The program uses the FLTK implementation
// (fltk_user_interface.h); tests drive the sequence with one of their own.
#ifndef BRINDEL_LAUNCHER_USER_INTERFACE_H_
#define BRINDEL_LAUNCHER_USER_INTERFACE_H_

namespace launcher {

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  virtual void select_scheme() = 0;
  virtual void alert(const char* text) = 0;
  virtual bool ask(const char* text) = 0;
  virtual void start_busy(const char* caption) = 0;
  virtual void stop_busy() = 0;
  virtual void retitle_busy(const char* caption) = 0;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_USER_INTERFACE_H_
