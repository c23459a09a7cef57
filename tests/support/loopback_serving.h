// A cpp-httplib server served on 127.0.0.1, on a port the system picks, from
// a thread of its own, for as long as this object lives.
//
// Contract: the constructor binds, starts the serving thread and returns only
// once the server runs, as a stop() that comes before is lost; a port that
// cannot be bound aborts the test program. The destructor stops the server
// and joins the thread. `server` has its routes set before and outlives this
// object (declare it first among the owner's members).
#ifndef BRINDEL_TESTS_SUPPORT_LOOPBACK_SERVING_H_
#define BRINDEL_TESTS_SUPPORT_LOOPBACK_SERVING_H_

#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace test_support {

class LoopbackServing {
 public:
  // `scheme` only names the address: "http", or "https" for an SSLServer.
  LoopbackServing(httplib::Server& server, const std::string& scheme);
  ~LoopbackServing();
  LoopbackServing(const LoopbackServing&) = delete;
  LoopbackServing& operator=(const LoopbackServing&) = delete;

  // "<scheme>://127.0.0.1:<port>", without a trailing slash.
  const std::string& base_url() const { return base_url_; }

 private:
  httplib::Server& server_;
  std::string base_url_;
  std::thread thread_;
};

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_LOOPBACK_SERVING_H_
