// How much processor time the busy indicator costs while it animates: the
// indicator runs for a given time (10 s by default) while the main thread
// sleeps, as it would while blocked in a download of unknown size, then again
// while the main thread counts a download of known size, and the process's
// user and system time over each span is printed, next to the same span with
// no indicator. Given the X server's process id, its time is printed too, since
// the drawing is done there.
//   busy_cpu [seconds] [x-server-pid]
#include <FL/Fl.H>
#include <FL/x.H>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "busy_indicator.h"
#include "platform/platform.h"
#include "step_progress.h"

namespace {

constexpr const char* kCaption = "Downloading game data...";

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of another process, from /proc/<pid>/stat; negative
// when it cannot be read.
double other_cpu_seconds(long pid) {
  if (pid <= 0)
    return -1.0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
    return -1.0;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      user = std::stoull(field);
    if (i == 15)
      system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Span {
  double wall = 0, process = 0, server = 0;
};

// What the main thread does meanwhile.
enum class Step {
  kNoBar,     // sleeps, no indicator
  kSweeping,  // sleeps under the indicator
  kCounting,  // counts a download of known size under the indicator
};

// A download of 1 GB at 5 MB/s, counted in pieces every 10 ms as the
// transfer's callback would; the count's own cost is in the figure.
void count_download(unsigned seconds) {
  constexpr std::uint64_t kTotal = 1000ULL * 1000 * 1000;
  constexpr std::uint64_t kPiece = 50 * 1000;
  constexpr unsigned kEveryMs = 10;
  const launcher::ProgressScope progress(launcher::ProgressUnit::kBytes, kTotal);
  for (unsigned elapsed = 0; elapsed < seconds * 1000; elapsed += kEveryMs) {
    sleep_ms(kEveryMs);
    launcher::progress_add(kPiece);
  }
}

Span measure(unsigned seconds, long server_pid, Step step, const char* caption) {
  const auto wall_start = std::chrono::steady_clock::now();
  const double process_start = process_cpu_seconds();
  const double server_start = other_cpu_seconds(server_pid);
  if (step != Step::kNoBar)
    start_busy_indicator(caption);
  if (step == Step::kCounting)
    count_download(seconds);
  else
    sleep_ms(seconds * 1000);
  if (step != Step::kNoBar)
    stop_busy_indicator();
  Span span;
  span.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  span.process = process_cpu_seconds() - process_start;
  span.server = server_start < 0 ? -1.0 : other_cpu_seconds(server_pid) - server_start;
  return span;
}

void print(const char* name, const Span& span) {
  std::printf("%-28s wall %6.2f s  process CPU %6.3f s (%5.2f %% of one core)", name, span.wall,
              span.process, 100.0 * span.process / span.wall);
  if (span.server >= 0)
    std::printf("  X server CPU %6.3f s (%5.2f %%)", span.server, 100.0 * span.server / span.wall);
  std::printf("\n");
}

void print_cost(const char* name, const Span& span, const Span& idle, unsigned seconds) {
  std::printf("indicator cost %s: %.3f s of CPU per %u s (%.2f %% of one core)", name,
              span.process - idle.process, seconds,
              100.0 * (span.process - idle.process) / span.wall);
  if (span.server >= 0)
    std::printf(", plus %.3f s in the X server", span.server - idle.server);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned seconds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 10;
  const long server_pid = argc > 2 ? std::atol(argv[2]) : 0;
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "busy_cpu: needs an X display (DISPLAY)\n");
    return 2;
  }
  // As the launcher does before anything else; the display is opened here so
  // that its one-off cost is outside the measured spans.
  Fl::scheme("gtk+");
  fl_open_display();

  const Span idle = measure(seconds, server_pid, Step::kNoBar, nullptr);
  const Span animating = measure(seconds, server_pid, Step::kSweeping, kCaption);
  const Span counting = measure(seconds, server_pid, Step::kCounting, kCaption);
  print("main thread asleep, no bar", idle);
  print("indicator sweeping", animating);
  print("indicator showing a count", counting);
  print_cost("sweeping", animating, idle, seconds);
  print_cost("showing a count", counting, idle, seconds);
  return 0;
}
