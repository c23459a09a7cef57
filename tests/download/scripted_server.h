// An HTTP server on 127.0.0.1 (cpp-httplib) that gives a fixed series of
// answers to the GETs of one file, for showing what a download does when a
// server fails for a while.
//
// Contract: from construction on it answers every GET on an ephemeral port
// with the next answer of `script`, in order; once the script is used up it
// answers 404. An answer that is cut off declares its whole Content-Length,
// sends the first half of the body and closes the connection. requests()
// counts the GETs received so far. The destructor stops the server and joins
// its thread.
#ifndef BRINDEL_TESTS_DOWNLOAD_SCRIPTED_SERVER_H_
#define BRINDEL_TESTS_DOWNLOAD_SCRIPTED_SERVER_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loopback_serving.h"

namespace httplib {
class Server;
}

namespace download_test {

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool cut_off = false;
};

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<ScriptedAnswer> script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base_url() const { return base_url_; }
  int requests() const { return requests_.load(); }

 private:
  ScriptedAnswer next_answer();

  std::mutex mutex_;
  std::vector<ScriptedAnswer> script_;
  std::size_t next_ = 0;
  std::atomic<int> requests_{0};
  std::unique_ptr<httplib::Server> server_;
  std::string base_url_;
  std::optional<test_support::LoopbackServing> serving_;  // after the server it serves
};

}  // namespace download_test

#endif  // BRINDEL_TESTS_DOWNLOAD_SCRIPTED_SERVER_H_
