/*
 * Finds an owner's windows by walking the children of the root window and putting each through
 * shown_by_owner(). The public constructors all reduce to one pair, owner_id_ and owner_pid_, and
 * the filters decide by which of the two is set. find_window() builds on shown_windows(), which
 * asks the server afresh at each call, so no window list is kept. Root events take another path:
 * watch_root() has to be called before the windows of interest appear, and drain_root_events()
 * then empties the queue, filtering by id alone.
 */
#include "x_observer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <memory>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// The server tells every client which bits of an id are the client's own;
// the rest names the client. Xlib keeps that to itself, xcb does not.
unsigned long client_id_mask() {
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(nullptr, nullptr), &xcb_disconnect);
  // xcb_connect does not return null on failure; the connection's error state tells.
  if (xcb_connection_has_error(connection.get()) != 0) {
    throw std::runtime_error("no X display (is DISPLAY set?)");
  }
  return xcb_get_setup(connection.get())->resource_id_mask;
}

}  // namespace

XObserver::XObserver(XID owner_id, pid_t owner_pid)
    : display_(XOpenDisplay(nullptr)),
      owner_id_(owner_id),
      owner_pid_(owner_pid),
      id_mask_(client_id_mask()) {
  if (display_ == nullptr)
    throw std::runtime_error("no X display (is DISPLAY set?)");
}

XObserver::XObserver(ConnectionOf owner) : XObserver(owner.id, 0) {}

XObserver::XObserver(ProcessOf owner) : XObserver(None, owner.pid) {}

XObserver::XObserver(AnyProgram) : XObserver(None, 0) {}

bool XObserver::made_by_owner(Window window) const {
  // With a mask of 0x1fffff, owner 0x2a00001 and window 0x2a00007 both reduce to 0x2a00000 and
  // match, while window 0x2c00003 does not. When the owner is a process or any program, every
  // window passes here; shown_by_owner() checks the process id itself.
  return owner_pid_ != 0 || owner_id_ == None || (window & ~id_mask_) == (owner_id_ & ~id_mask_);
}

// Viewable, and of the owner: by its connection, or by the process id that
// the toolkit puts on every window it makes.
bool XObserver::shown_by_owner(Window window) {
  XWindowAttributes attributes{};
  if (!made_by_owner(window) || XGetWindowAttributes(display_, window, &attributes) == 0 ||
      attributes.map_state != IsViewable)
    return false;
  if (owner_pid_ == 0)
    return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &raw) != Success ||
      raw == nullptr)
    return false;
  XPtr<unsigned char> data(raw);
  // Xlib hands out 32-bit items as an array of long, even where a long has 64 bits, so the value
  // is read as a long.
  return type == XA_CARDINAL && format == 32 && count == 1 &&
         *reinterpret_cast<long*>(raw) == owner_pid_;
}

XObserver::~XObserver() {
  XCloseDisplay(display_);
}

std::string XObserver::title_of(Window window) {
  // The toolkit writes the title in UTF-8 under the EWMH name; fall back to
  // the classic WM_NAME for anything else.
  Atom utf8_name = XInternAtom(display_, "_NET_WM_NAME", False);
  Atom utf8_string = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  // The length counts 32-bit units, so at most 4096 bytes of the title are read.
  if (XGetWindowProperty(display_, window, utf8_name, 0, 1024, False, utf8_string, &type, &format,
                         &count, &after, &raw) == Success &&
      raw != nullptr) {
    // Owned before the type is looked at, so the data is freed on the fallback path too.
    XPtr<unsigned char> data(raw);
    if (type == utf8_string)
      return std::string(reinterpret_cast<char*>(raw), count);
  }
  char* name = nullptr;
  if (XFetchName(display_, window, &name) == 0 || name == nullptr)
    return {};
  XPtr<char> owned(name);
  return name;
}

std::vector<ShownWindow> XObserver::shown_windows() {
  Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned count = 0;
  // XQueryTree lists the children bottom to top, and the loop below keeps that order.
  if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0)
    return {};
  XPtr<Window> children_owner(children);
  std::vector<ShownWindow> shown;
  for (unsigned i = 0; i < count; ++i) {
    if (shown_by_owner(children[i]))
      shown.push_back({children[i], title_of(children[i])});
  }
  return shown;
}

std::optional<Window> XObserver::find_window(const std::string& title) {
  // Of several windows with this title, the lowest in the stack is returned.
  for (const ShownWindow& shown : shown_windows()) {
    if (shown.title == title)
      return shown.window;
  }
  return std::nullopt;
}

std::optional<WindowGeometry> XObserver::geometry(Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0)
    return std::nullopt;
  return WindowGeometry{attributes.x, attributes.y, attributes.width, attributes.height};
}

void XObserver::watch_root() {
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // Waits until the server has handled the request, so a window made after this call returns is
  // sure to be reported; the False keeps events already queued.
  XSync(display_, False);
}

std::vector<RootEvent> XObserver::drain_root_events() {
  // The round trip brings in every event the server sent before it answered, so XPending sees them
  // all and the loop ends without blocking.
  XSync(display_, False);
  std::vector<RootEvent> events;
  while (XPending(display_) > 0) {
    XEvent event{};
    XNextEvent(display_, &event);
    // For these events xany.window is the root; the window itself comes after.
    if (event.type == CreateNotify && made_by_owner(event.xcreatewindow.window)) {
      const XCreateWindowEvent& e = event.xcreatewindow;
      events.push_back({RootEvent::kCreated, e.window, {e.x, e.y, e.width, e.height}});
    } else if (event.type == MapNotify && made_by_owner(event.xmap.window)) {
      events.push_back({RootEvent::kMapped, event.xmap.window, {}});
    } else if (event.type == DestroyNotify && made_by_owner(event.xdestroywindow.window)) {
      events.push_back({RootEvent::kDestroyed, event.xdestroywindow.window, {}});
    }
  }
  return events;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it gets one try even with a limit of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace test_support
