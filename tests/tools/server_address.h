// The address brindel-serve listens on, as its log names it.
//
// Contract: wait_for_server_address() reads `log` again and again until its
// first line naming the address ("... at http://127.0.0.1:PORT") is complete,
// and returns that address ("http://127.0.0.1:PORT"); empty once `limit` has
// passed without it. A log that does not exist yet is waited for too.
#ifndef BRINDEL_TESTS_TOOLS_SERVER_ADDRESS_H_
#define BRINDEL_TESTS_TOOLS_SERVER_ADDRESS_H_

#include <chrono>
#include <filesystem>
#include <string>

namespace tools_test {

std::string wait_for_server_address(const std::filesystem::path& log,
                                    std::chrono::milliseconds limit);

}  // namespace tools_test

#endif  // BRINDEL_TESTS_TOOLS_SERVER_ADDRESS_H_
