// The busy indicator: a small window with a progress bar, animated by a
// thread of its own while the main thread is blocked in a long step. While the
// step has a total (step_progress.h) the bar shows the share done and a short
// text (progress_display.h); otherwise it sweeps.
//
// Contract: start_busy_indicator() and stop_busy_indicator() are called from
// the main thread only, each start followed by a stop before the next start
// and before the main thread makes any toolkit call. When
// stop_busy_indicator() returns, the window is gone and the indicator thread no
// longer uses the toolkit; a stop with no indicator running returns at once,
// and so does one after a start that could not get a thread (the step then
// runs unseen). A window the user closes is only hidden: its thread goes on
// until the stop, so the toolkit stays the indicator's until then.
// `caption` must stay valid until the matching stop has returned.
// set_busy_caption(), also from the main thread and only while an indicator
// runs, hands a copy of a new caption to the indicator thread, which makes it
// the window's title within one animation step.
#ifndef BRINDEL_LAUNCHER_BUSY_INDICATOR_H_
#define BRINDEL_LAUNCHER_BUSY_INDICATOR_H_

void start_busy_indicator(const char* caption);
void stop_busy_indicator();
void set_busy_caption(const char* caption);
void busy_indicator_thread(const char* caption);

#endif  // BRINDEL_LAUNCHER_BUSY_INDICATOR_H_
