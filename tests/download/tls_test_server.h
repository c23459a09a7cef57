// An https server on 127.0.0.1 whose certificate is self-signed, made afresh
// for each server, so no client that verifies certificates may trust it.
//
// Contract: from construction until destruction it answers every GET with
// 200 and a short body on an ephemeral port; the destructor stops it and
// joins its thread.
#ifndef BRINDEL_TESTS_DOWNLOAD_TLS_TEST_SERVER_H_
#define BRINDEL_TESTS_DOWNLOAD_TLS_TEST_SERVER_H_

#include <memory>
#include <optional>
#include <string>

#include "loopback_serving.h"

namespace httplib {
class SSLServer;
}

namespace download_test {

class TlsTestServer {
 public:
  TlsTestServer();
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string base_url() const { return base_url_; }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::string base_url_;
  std::optional<test_support::LoopbackServing> serving_;  // after the server it serves
};

}  // namespace download_test

#endif  // BRINDEL_TESTS_DOWNLOAD_TLS_TEST_SERVER_H_
