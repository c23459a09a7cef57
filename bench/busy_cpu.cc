// How much processor time the busy indicator costs while it animates: the
// indicator runs for a given time (10 s by default) while the main thread
// sleeps, as it would while blocked in a download, and the process's user and
// system time over that span is printed, next to the same span with no
// indicator. Given the X server's process id, its time is printed too, since
// the drawing is done there.
//   busy_cpu [seconds] [x-server-pid]
#include <FL/Fl.H>
#include <FL/x.H>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "busy_indicator.h"
#include "platform/platform.h"

namespace {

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

Span measure(unsigned seconds, long server_pid, bool with_indicator, const char* caption) {
  const auto wall_start = std::chrono::steady_clock::now();
  const double process_start = process_cpu_seconds();
  const double server_start = other_cpu_seconds(server_pid);
  if (with_indicator)
    start_busy_indicator(caption);
  sleep_ms(seconds * 1000);
  if (with_indicator)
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

  const Span idle = measure(seconds, server_pid, false, nullptr);
  const Span animating = measure(seconds, server_pid, true, "Downloading game data...");
  print("main thread asleep, no bar", idle);
  print("indicator animating", animating);
  std::printf("indicator cost: %.3f s of CPU per %u s (%.2f %% of one core)",
              animating.process - idle.process, seconds,
              100.0 * (animating.process - idle.process) / animating.wall);
  if (animating.server >= 0)
    std::printf(", plus %.3f s in the X server", animating.server - idle.server);
  std::printf("\n");
  return 0;
}
