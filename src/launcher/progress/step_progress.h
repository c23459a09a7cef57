// How far the running long step has come, for the busy window to show.
//
// Contract: one thread at a time, the step's, writes (progress_begin ...
// progress_end); any other thread may read at any moment with
// progress_snapshot().
// progress_begin() starts a new count at `already_done` (a resumed download
// starts at what it kept) out of `total`; a total of 0 means "unknown", and
// the window then sweeps. progress_set_total() gives the total once it is
// learnt (a download's declared length), progress_set() and progress_add()
// move the count. progress_end() forgets the step: the window sweeps again.
// Every begin and end starts a new `generation`, so that a reader can tell a
// new count from one that went back, and never measures speed across two; a
// snapshot never mixes two generations. Within one it may pair a count with
// the total of the moment just before or after; `done` is never reported
// above a known `total`. A reader may spin for the few instructions of a
// begin or an end, the writer never waits.
#ifndef BRINDEL_LAUNCHER_STEP_PROGRESS_H_
#define BRINDEL_LAUNCHER_STEP_PROGRESS_H_

#include <cstdint>

namespace launcher {

enum class ProgressUnit { kBytes, kFiles };

void progress_begin(ProgressUnit unit, std::uint64_t total, std::uint64_t already_done = 0);
void progress_set_total(std::uint64_t total);
void progress_set(std::uint64_t done);
void progress_add(std::uint64_t count);
void progress_end();

struct ProgressSnapshot {
  std::uint64_t generation = 0;
  ProgressUnit unit = ProgressUnit::kBytes;
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0: unknown

  bool known() const { return total != 0; }
};

ProgressSnapshot progress_snapshot();

// One step's count as a scope: begun when made, ended on every way out.
class ProgressScope {
 public:
  ProgressScope(ProgressUnit unit, std::uint64_t total, std::uint64_t already_done = 0) {
    progress_begin(unit, total, already_done);
  }
  ~ProgressScope() { progress_end(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_STEP_PROGRESS_H_
