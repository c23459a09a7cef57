#include "toolkit_errors.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>

namespace {

std::mutex recorded_mutex;
std::vector<std::string> recorded;

void record(const std::string& text) {
  std::lock_guard<std::mutex> lock(recorded_mutex);
  recorded.push_back(text);
}

void record_formatted(const char* format, va_list arguments) {
  char text[512];
  vsnprintf(text, sizeof text, format, arguments);
  record(text);
}

void on_toolkit_warning(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  record_formatted(format, arguments);
  va_end(arguments);
}

int on_x_error(Display* display, XErrorEvent* error) {
  if (display != fl_display)
    return 0;
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  record("X error on the toolkit's connection: " + std::string(text) + ", request " +
         std::to_string(error->request_code));
  return 0;
}

}  // namespace

Window watch_toolkit_errors() {
  // The toolkit installs its own X error handler when it opens the display,
  // so the display is opened first and the handler replaced afterwards.
  fl_open_display();
  XSetErrorHandler(on_x_error);
  Fl::warning = on_toolkit_warning;
  Fl::error = on_toolkit_warning;
  // Any resource made on the toolkit's connection carries its client's part
  // of the id; a one-pixel pixmap is the cheapest. Made once, kept for good.
  static const Pixmap marker =
      XCreatePixmap(fl_display, DefaultRootWindow(fl_display), 1, 1,
                    static_cast<unsigned>(DefaultDepth(fl_display, fl_screen)));
  return marker;
}

std::vector<std::string> toolkit_errors() {
  std::lock_guard<std::mutex> lock(recorded_mutex);
  return recorded;
}
