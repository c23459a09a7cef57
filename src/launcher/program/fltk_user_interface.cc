#include "fltk_user_interface.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include "busy_indicator.h"

namespace launcher {

void FltkUserInterface::select_scheme() {
  Fl::scheme("gtk+");
}

// The texts are passed as an argument, never as the format: a version text
// or an address could hold a '%'.
void FltkUserInterface::alert(const char* text) {
  fl_alert("%s", text);
}

bool FltkUserInterface::ask(const char* text) {
  // FLTK 1.3 marks fl_ask deprecated in favour of fl_choice; it is the
  // question box with the "No" and "Yes" buttons the launcher shows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return fl_ask("%s", text) != 0;
#pragma GCC diagnostic pop
}

void FltkUserInterface::start_busy(const char* caption) {
  start_busy_indicator(caption);
}

void FltkUserInterface::stop_busy() {
  stop_busy_indicator();
}

void FltkUserInterface::retitle_busy(const char* caption) {
  set_busy_caption(caption);
}

}  // namespace launcher
