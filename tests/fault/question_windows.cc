/*
 * Finds and answers boxes in one scan per call: answer_all() lists the root window's direct
 * children, is_question() filters each by map state, class and title, and press_return() sends the
 * matches a synthetic key press and release. All three share the connection opened in the
 * constructor. Only answer_all() checks it for null, so the helpers rely on being called from
 * there.
 */
#include "question_windows.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>

namespace fault_test {

namespace {

// A window may close between being listed and being looked at; Xlib's own
// handler would end the process for that.
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

QuestionWindows::QuestionWindows() : display_(XOpenDisplay(nullptr)) {
  // Xlib keeps one error handler per process, so this one covers other connections too.
  XSetErrorHandler(&ignore_error);
}

QuestionWindows::~QuestionWindows() {
  if (display_ != nullptr)
    XCloseDisplay(display_);
}

int QuestionWindows::answer_all() {
  if (display_ == nullptr)
    return 0;
  Window root = DefaultRootWindow(display_);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0)
    return 0;
  int answered = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (is_question(children[i])) {
      press_return(children[i]);
      ++answered;
    }
  }
  if (children != nullptr)
    XFree(children);
  // XSendEvent only queues its request; this flushes the queue and waits for the server, so errors
  // for vanished windows arrive before the return.
  XSync(display_, False);
  return answered;
}

bool QuestionWindows::is_question(Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return false;
  }
  XClassHint hint{nullptr, nullptr};
  if (XGetClassHint(display_, window, &hint) == 0)
    return false;
  const bool fltk = hint.res_class != nullptr && std::strcmp(hint.res_class, "FLTK") == 0;
  XFree(hint.res_name);
  XFree(hint.res_class);
  char* name = nullptr;
  // Leaves name null when the window has no title property, so the status needs no check.
  XFetchName(display_, window, &name);
  const bool untitled = name == nullptr || name[0] == '\0';
  if (name != nullptr)
    XFree(name);
  return fltk && untitled;
}

void QuestionWindows::press_return(Window window) {
  XKeyEvent key{};
  key.display = display_;
  key.window = window;
  key.root = DefaultRootWindow(display_);
  key.time = CurrentTime;
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(display_, XK_Return);
  key.type = KeyPress;
  XSendEvent(display_, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  key.type = KeyRelease;
  XSendEvent(display_, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
}

}  // namespace fault_test
