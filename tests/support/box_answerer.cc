/*
 * Each look goes through the windows shown, keeps the untitled ones of the toolkit's class and
 * sends them Return over the observer's connection. A map from window to last press carries over
 * between looks and decides whether a box is new or due for another press. The background variant
 * repeats the look on its own thread and publishes the count through an atomic, so other threads
 * need not touch the answerer.
 */
#include "box_answerer.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <iterator>
#include <set>

namespace test_support {

namespace {

constexpr const char* kToolkitClass = "FLTK";
constexpr std::chrono::milliseconds kLookInterval{100};

// A box may close between being listed and being looked at; Xlib's own
// handler would end the process for that.
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

XObserver observer_for(pid_t program) {
  XSetErrorHandler(&ignore_error);
  if (program == 0)
    return XObserver(XObserver::AnyProgram{});
  return XObserver(XObserver::ProcessOf{program});
}

bool send_key(Display* display, Window window, int type, long mask) {
  XKeyEvent key{};
  key.type = type;
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  key.time = CurrentTime;
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(display, XK_Return);
  return XSendEvent(display, window, True, mask, reinterpret_cast<XEvent*>(&key)) != 0;
}

}  // namespace

BoxAnswerer::BoxAnswerer(pid_t program) : observer_(observer_for(program)) {}

int BoxAnswerer::answer_shown() {
  const auto now = std::chrono::steady_clock::now();
  std::set<Window> shown;
  int first_presses = 0;
  for (const ShownWindow& window : observer_.shown_windows()) {
    if (!is_box(window))
      continue;
    shown.insert(window.window);
    const auto last = last_press_.find(window.window);
    // With kPressAgain at 2 s, a box pressed at 0 s is passed over at 1.9 s and pressed again from
    // 2 s on; the repeat is not counted.
    if (last != last_press_.end() && now - last->second < kPressAgain)
      continue;
    first_presses += last == last_press_.end() ? 1 : 0;
    press_return(window.window);
    last_press_[window.window] = now;
  }
  // Forgets windows absent from this look. Otherwise a window the toolkit reuses would pass for
  // one already pressed.
  for (auto it = last_press_.begin(); it != last_press_.end();)
    it = shown.count(it->first) != 0 ? std::next(it) : last_press_.erase(it);
  boxes_answered_ += first_presses;
  return first_presses;
}

bool BoxAnswerer::press_return(Window box) {
  Display* display = observer_.display();
  const bool sent = send_key(display, box, KeyPress, KeyPressMask) &&
                    send_key(display, box, KeyRelease, KeyReleaseMask);
  // Xlib may buffer requests; XSync sends them and waits until the server has handled them.
  XSync(display, False);
  return sent;
}

bool BoxAnswerer::is_box(const ShownWindow& window) {
  if (!window.title.empty())
    return false;
  XClassHint hint{nullptr, nullptr};
  if (XGetClassHint(observer_.display(), window.window, &hint) == 0)
    return false;
  const bool toolkit = hint.res_class != nullptr && std::strcmp(hint.res_class, kToolkitClass) == 0;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return toolkit;
}

// thread_ is declared last in the class, so the flag and the counter that answer_loop() uses are
// initialised before the thread starts.
BackgroundBoxAnswerer::BackgroundBoxAnswerer(pid_t program)
    : answerer_(program), thread_([this] { answer_loop(); }) {}

BackgroundBoxAnswerer::~BackgroundBoxAnswerer() {
  // Must come before the join, or the loop would not end.
  stop_ = true;
  thread_.join();
}

void BackgroundBoxAnswerer::answer_loop() {
  while (!stop_) {
    boxes_answered_ += answerer_.answer_shown();
    std::this_thread::sleep_for(kLookInterval);
  }
}

}  // namespace test_support
