// A second X client that looks at the screen as a user would: which top-level
// windows exist, where they are, what their title is and what they show.
//
// Contract: it has a display connection of its own, separate from the
// toolkit's, so the test thread may use it while the indicator thread owns the
// toolkit. Errors on this connection (a window that vanished mid-query) are
// not the toolkit's; toolkit_errors.h keeps them apart. Needs DISPLAY.
// Other programs may show windows with the same titles on the same display
// at the same time (tests run in parallel): only the windows of one owner are
// looked at, named either by an X id that the owner's connection made (then
// root events are filtered too) or by the owner's process id, which the
// toolkit writes on its windows (root events are then not filtered, since a
// destroyed window can no longer be asked); or, for a test that holds the
// display to itself, the windows of any program.
#ifndef BRINDEL_TESTS_SUPPORT_X_OBSERVER_H_
#define BRINDEL_TESTS_SUPPORT_X_OBSERVER_H_

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What the root window reports about a top-level window's life.
struct RootEvent {
  enum Kind { kCreated, kMapped, kDestroyed } kind;
  Window window;
  WindowGeometry geometry;  // only for kCreated
};

struct ShownWindow {
  Window window;
  std::string title;
};

class XObserver {
 public:
  struct ConnectionOf {
    XID id;
  };
  struct ProcessOf {
    pid_t pid;
  };
  struct AnyProgram {};
  explicit XObserver(ConnectionOf owner);
  explicit XObserver(ProcessOf owner);
  explicit XObserver(AnyProgram);
  ~XObserver();
  XObserver(const XObserver&) = delete;
  XObserver& operator=(const XObserver&) = delete;

  Display* display() const { return display_; }

  // The owner's viewable top-level windows, bottom to top.
  std::vector<ShownWindow> shown_windows();
  // The viewable top-level window whose title is exactly `title`, if any.
  std::optional<Window> find_window(const std::string& title);
  std::optional<WindowGeometry> geometry(Window window);

  // From now on, creation, mapping and destruction of top-level windows are
  // collected; drain_root_events() returns what has come in so far.
  void watch_root();
  std::vector<RootEvent> drain_root_events();

 private:
  XObserver(XID owner_id, pid_t owner_pid);
  std::string title_of(Window window);
  bool made_by_owner(Window window) const;
  bool shown_by_owner(Window window);

  Display* display_;
  XID owner_id_;           // None with owner_pid_ 0: any program
  pid_t owner_pid_;        // 0: the owner is named by owner_id_
  unsigned long id_mask_;  // the part of an X id that a client numbers itself
};

// Polls `condition` every 5 ms until it holds or `limit` has passed.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_X_OBSERVER_H_
