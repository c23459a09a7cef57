// The template of child_process.h.
#ifndef BRINDEL_TESTS_TOOLS_CHILD_PROCESS_INL_H_
#define BRINDEL_TESTS_TOOLS_CHILD_PROCESS_INL_H_

#include <thread>

namespace tools_test {

// `found` is tested on the text before the clock, so even a zero limit reads the file once. After
// a timeout the returned text may not satisfy `found`; callers have to test it again.
template <typename Predicate>
std::string wait_for_text(const std::filesystem::path& file, std::chrono::milliseconds limit,
                          Predicate found) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text = read_text(file);
  while (!found(text) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = read_text(file);
  }
  return text;
}

}  // namespace tools_test

#endif  // BRINDEL_TESTS_TOOLS_CHILD_PROCESS_INL_H_
