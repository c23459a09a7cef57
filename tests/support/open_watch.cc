/*
 * Learns from inotify which of the given files were opened. The constructor adds a watch for each
 * file and maps its number to the path as given; opened() empties the event queue and turns the
 * numbers back into paths, so an open reported by one call is not reported again by the next.
 */
#include "open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace test_support {

OpenWatch::OpenWatch(const std::vector<std::filesystem::path>& files)
    : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (descriptor_ < 0)
    throw std::runtime_error(std::string("inotify: ") + std::strerror(errno));
  for (const std::filesystem::path& file : files) {
    const int watch = inotify_add_watch(descriptor_, file.c_str(), IN_OPEN);
    if (watch < 0) {
      // A throwing constructor runs no destructor, so the descriptor is closed here.
      close(descriptor_);
      throw std::runtime_error("cannot watch " + file.string() + ": " + std::strerror(errno));
    }
    watched_[watch] = file;
  }
}

OpenWatch::~OpenWatch() {
  close(descriptor_);
}

// The kernel queues an event before open() returns, so everything opened
// before this call is in the queue.
std::set<std::filesystem::path> OpenWatch::opened() {
  std::set<std::filesystem::path> found;
  alignas(inotify_event) char events[64 * 1024];
  for (;;) {
    const ssize_t got = read(descriptor_, events, sizeof events);
    // The descriptor is non-blocking, so an empty queue ends the loop instead of hanging the test.
    if (got <= 0)
      break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if ((event->mask & IN_Q_OVERFLOW) != 0)
        throw std::runtime_error("inotify: events lost");
      const auto watched = watched_.find(event->wd);
      if ((event->mask & IN_OPEN) != 0 && watched != watched_.end())
        found.insert(watched->second);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return found;
}

}  // namespace test_support
