/*
 * Finds a server's address by polling its log: each round reads the whole file afresh and searches
 * it from the start, so no read position is kept.
 */
#include "server_address.h"

#include <thread>

#include "file_content.h"

namespace tools_test {

namespace {

constexpr const char* kMarker = " at http://127.0.0.1:";
constexpr std::chrono::milliseconds kPollInterval{20};

// The address in `text`, once the line naming it is complete.
std::string address_in(const std::string& text) {
  const std::string marker = kMarker;
  const auto at = text.find(marker);
  if (at == std::string::npos)
    return "";
  const auto end = text.find('\n', at);
  if (end == std::string::npos)
    return "";
  const auto begin = at + std::string(" at ").size();
  return text.substr(begin, end - begin);
}

}  // namespace

std::string wait_for_server_address(const std::filesystem::path& log,
                                    std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Read once before the clock is checked, so even a zero limit finds an address already logged.
  std::string address = address_in(test_support::file_content(log).value_or(""));
  while (address.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
    address = address_in(test_support::file_content(log).value_or(""));
  }
  return address;
}

}  // namespace tools_test
