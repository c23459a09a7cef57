#include "window_pixels.h"

#include <X11/Xutil.h>

#include <memory>

namespace {

// Long enough for the owner to handle the exposure and redraw, even in the
// sanitizer builds on a loaded machine.
constexpr std::chrono::milliseconds kSettle{300};

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

bool overlaps(const XWindowAttributes& a, const XWindowAttributes& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

WindowPixels::WindowPixels(Display* display, Window window)
    : display_(display), window_(window), disturbed_at_(std::chrono::steady_clock::now()) {
  // Exposures go to every client that asks for them, not only to the owner.
  XSelectInput(display_, window_, ExposureMask);
  XSync(display_, False);
}

// True when a viewable sibling stacked above the window overlaps it.
bool WindowPixels::covered() {
  XWindowAttributes own{};
  if (XGetWindowAttributes(display_, window_, &own) == 0)
    return true;
  Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0)
    return true;
  std::unique_ptr<Window, int (*)(void*)> owned_children(children, XFree);
  bool above = false;
  for (unsigned i = 0; i < count; ++i) {  // bottom to top
    XWindowAttributes other{};
    if (above && XGetWindowAttributes(display_, children[i], &other) != 0 &&
        other.map_state == IsViewable && overlaps(own, other)) {
      return true;
    }
    above = above || children[i] == window_;
  }
  return false;
}

bool WindowPixels::exposed_since_last_look() {
  XSync(display_, False);
  bool exposed = false;
  XEvent event{};
  while (XCheckTypedWindowEvent(display_, window_, Expose, &event)) exposed = true;
  return exposed;
}

std::vector<unsigned long> WindowPixels::row(int y, int x_from, int x_to) {
  // Holding the server keeps other windows from moving over this one between
  // the look at the stacking order and the read.
  XGrabServer(display_);
  const auto now = std::chrono::steady_clock::now();
  if (exposed_since_last_look() || covered())
    disturbed_at_ = now;
  std::unique_ptr<XImage, ImageDeleter> image;
  if (now - disturbed_at_ >= kSettle) {
    image.reset(XGetImage(display_, window_, x_from, y, static_cast<unsigned>(x_to - x_from), 1,
                          AllPlanes, ZPixmap));
  }
  XUngrabServer(display_);
  XFlush(display_);
  if (!image)
    return {};
  std::vector<unsigned long> pixels;
  for (int x = 0; x < x_to - x_from; ++x) {
    pixels.push_back(XGetPixel(image.get(), x, 0) & 0xFFFFFF);
  }
  return pixels;
}
