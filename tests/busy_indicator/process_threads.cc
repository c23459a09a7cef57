/*
 * Walks the task folder with error codes instead of exceptions; a failed open leaves the count 0.
 */
#include "process_threads.h"

#include <filesystem>
#include <system_error>

std::size_t process_threads() {
  std::error_code error;
  std::filesystem::directory_iterator task("/proc/self/task", error);
  std::size_t count = 0;
  for (; !error && task != std::filesystem::directory_iterator(); task.increment(error)) ++count;
  return count;
}
