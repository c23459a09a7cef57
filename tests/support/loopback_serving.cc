/*
 * Binds before the thread starts, so the address is complete by then, and polls until the server
 * runs. Teardown must stop the server first, as join() waits for listening to end.
 */
#include "loopback_serving.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>

namespace test_support {

LoopbackServing::LoopbackServing(httplib::Server& server, const std::string& scheme)
    : server_(server) {
  const int port = server_.bind_to_any_port("127.0.0.1");
  if (port <= 0)
    std::abort();
  base_url_ = scheme + "://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServing::~LoopbackServing() {
  server_.stop();
  thread_.join();
}

}  // namespace test_support
