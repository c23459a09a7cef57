// The busy indicator. The toolkit has no lock of its own here: the two flags
// below hand it from the main thread to the indicator thread and back, so
// that only one of them uses it at any moment (see busy_indicator.h).
#include "busy_indicator.h"

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "progress_display.h"
#include "step_progress.h"

namespace {

// The hand-over of the toolkit between the two threads; single writer each.
std::atomic<bool> busy_running{false};  // the indicator is to keep animating
// No indicator thread uses the toolkit. True while idle, so that a stop with
// no start before it returns at once.
std::atomic<bool> busy_finished{true};

constexpr int kWindowX = 100;
constexpr int kWindowY = 100;
constexpr int kWindowWidth = 300;
constexpr int kWindowHeight = 60;
constexpr int kBarX = 10;
constexpr int kBarY = 10;
constexpr int kBarMargin = 30;  // the window's width less this is the bar's
constexpr int kBarHeight = 30;
constexpr int kStepsPerSweep = 500;
constexpr int kTextSize = 12;     // "123 of 457 MB · 5.6 MB/s · 1 min left" fits the bar
constexpr unsigned kPollMs = 10;  // both the step and the stop's wait

// A new caption on its way from the main thread to the indicator thread.
std::mutex caption_mutex;
std::string next_caption;
std::atomic<bool> caption_waiting{false};

void take_new_caption(Fl_Window& window) {
  if (!caption_waiting.exchange(false))
    return;
  std::string caption;
  {
    const std::lock_guard<std::mutex> lock(caption_mutex);
    caption = next_caption;
  }
  window.copy_label(caption.c_str());
}

void thread_entry(void* caption) {
  busy_indicator_thread(static_cast<const char*>(caption));
}

// Until the stop asks to end, shows how far the step is when it knows its
// total, and else sweeps the bar from 1/500 to full and round again; the
// sweep never drops back to empty meanwhile.
void animate(Fl_Window& window, Fl_Progress& bar) {
  launcher::ProgressDisplay progress(bar);
  int step = 1;
  while (busy_running) {
    take_new_caption(window);
    if (!progress.show(launcher::progress_snapshot(), std::chrono::steady_clock::now())) {
      if (step > kStepsPerSweep)
        step = 1;
      bar.value(static_cast<float>(static_cast<double>(step) / kStepsPerSweep));
      ++step;
    }
    Fl::check();
    sleep_ms(kPollMs);
  }
}

}  // namespace

void start_busy_indicator(const char* caption) {
  caption_waiting = false;
  busy_finished = false;
  busy_running = true;
  // Without a thread the step simply runs unseen; the stop then finds the
  // indicator finished and returns at once.
  if (!platform::start_detached_thread(thread_entry, const_cast<char*>(caption))) {
    busy_finished = true;
  }
}

void stop_busy_indicator() {
  // Read before clearing: a stop that finds nothing running must not pause.
  const bool was_finished = busy_finished;
  busy_running = false;
  if (was_finished)
    return;
  do {
    sleep_ms(kPollMs);
  } while (!busy_finished);
}

void set_busy_caption(const char* caption) {
  {
    const std::lock_guard<std::mutex> lock(caption_mutex);
    next_caption = caption;
  }
  caption_waiting = true;
}

void busy_indicator_thread(const char* caption) {
  {
    // The window only points at the caption, which the caller keeps alive
    // until the stop has returned.
    auto window =
        std::make_unique<Fl_Window>(kWindowX, kWindowY, kWindowWidth, kWindowHeight, caption);
    // Made while the window is the current group, so it becomes its child.
    auto bar = std::make_unique<Fl_Progress>(kBarX, kBarY, window->w() - kBarMargin, kBarHeight);
    bar->minimum(0.0f);
    bar->maximum(1.0f);
    bar->labelsize(kTextSize);
    window->color(FL_BLACK);
    window->end();
    window->show();

    animate(*window, *bar);

    window->remove(bar.get());
    bar.reset();
    window->redraw();
    window->hide();
    Fl::check();
    window.reset();
  }
  // Last act: from here on this thread touches nothing of the toolkit.
  busy_finished = true;
}
