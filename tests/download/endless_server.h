// An HTTP server on 127.0.0.1 (cpp-httplib) whose answers can go on without
// end, for showing that a checked download stops one as soon as it is too
// long.
//
// Contract: from construction on it answers every GET on an ephemeral port:
// a path given in `files` with that body whole, any other path with status
// 200 and a chunked body that never ends by itself: it ends when the client
// goes away, or after kGiveUpBytes so that a client that never stops cannot
// hold a test for ever. sent_bytes() counts the bytes of such endless bodies
// that the server handed to the connection so far. The destructor stops the
// server and joins its thread.
#ifndef BRINDEL_TESTS_DOWNLOAD_ENDLESS_SERVER_H_
#define BRINDEL_TESTS_DOWNLOAD_ENDLESS_SERVER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "loopback_serving.h"

namespace httplib {
class Server;
}

namespace download_test {

class EndlessServer {
 public:
  static constexpr std::uint64_t kGiveUpBytes = std::uint64_t{256} << 20;

  explicit EndlessServer(std::map<std::string, std::string> files = {});
  ~EndlessServer();
  EndlessServer(const EndlessServer&) = delete;
  EndlessServer& operator=(const EndlessServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base_url() const { return base_url_; }
  std::uint64_t sent_bytes() const { return sent_.load(); }

 private:
  const std::map<std::string, std::string> files_;
  std::atomic<std::uint64_t> sent_{0};
  std::unique_ptr<httplib::Server> server_;
  std::string base_url_;
  std::optional<test_support::LoopbackServing> serving_;  // after the server it serves
};

}  // namespace download_test

#endif  // BRINDEL_TESTS_DOWNLOAD_ENDLESS_SERVER_H_
