/*
 * Shows the text in a small FLTK window and runs the event loop until that window is hidden, by
 * the timer or by the user.
 */
#include "client_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#ifndef _WIN32
#include <X11/Xlib.h>
#endif

namespace {

constexpr char kTitle[] = "Halvory sample client";

// FLTK ends the process when it cannot open a display, so ask X first.
bool display_available() {
#ifdef _WIN32
  return true;
#else
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  XCloseDisplay(display);
  return true;
#endif
}

void close_window(void* window) {
  static_cast<Fl_Window*>(window)->hide();
}

}  // namespace

void show_for_a_moment(const std::string& text, double seconds) {
  if (!display_available()) {
    return;
  }
  Fl::scheme("gtk+");
  Fl_Window window(480, 140, kTitle);
  Fl_Box box(10, 10, 460, 120, text.c_str());
  box.align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  window.end();
  window.show();
  Fl::add_timeout(seconds, close_window, &window);
  Fl::run();
  // If the user closed the window early, the timer is still pending and would later call hide() on
  // a destroyed local.
  Fl::remove_timeout(close_window, &window);
}
