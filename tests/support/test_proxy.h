// A real HTTP proxy on 127.0.0.1 for tests: Debian's tinyproxy, started with a
// configuration of its own and logging every request it is asked.
//
// Contract: the constructor starts tinyproxy (looked up along PATH) on a free
// port of 127.0.0.1 and returns once it accepts connections; it throws
// std::runtime_error when tinyproxy cannot be started or does not come up.
// The proxy forwards plain HTTP requests and tunnels CONNECT to any port.
// requests() gives every request it has been asked so far, in order, as
// "METHOD TARGET" ("GET http://127.0.0.1:8080/file",
// "CONNECT localhost:8443"). The destructor stops it and removes its files.
#ifndef BRINDEL_TESTS_SUPPORT_TEST_PROXY_H_
#define BRINDEL_TESTS_SUPPORT_TEST_PROXY_H_

#include <memory>
#include <string>
#include <vector>

#include "subprocess.h"
#include "temp_dir.h"

namespace test_support {

class TestProxy {
 public:
  TestProxy();
  ~TestProxy();
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  // "127.0.0.1:<port>", as a proxy setting names it.
  std::string address() const;
  // "http://127.0.0.1:<port>", as libcurl and the environment name it.
  std::string url() const { return "http://" + address(); }

  std::vector<std::string> requests() const;

 private:
  TempDir folder_;
  int port_ = 0;
  std::unique_ptr<Subprocess> process_;
};

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_TEST_PROXY_H_
