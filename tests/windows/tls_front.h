// HTTPS in front of a plain HTTP test server: takes TLS connections on
// 127.0.0.1 (or ::1), presents the credentials it was given, and passes the bytes of
// every connection whose handshake succeeds to the server behind it and back,
// unchanged and as they come (a trickle stays a trickle, a cut stays a cut).
//
// Contract: listens on an ephemeral port from construction on; it copies the
// credentials, which the caller may drop afterwards. It connects to the server
// behind only after a handshake succeeded, so a client that refuses the
// certificate reaches nothing there; failed_handshakes() counts the
// connections whose handshake did not complete. When either side closes, the
// other is closed too. The destructor returns promptly, also while
// connections are open, and leaves no thread or descriptor behind. OpenSSL
// failures while setting up throw std::runtime_error.
#ifndef BRINDEL_TESTS_WINDOWS_TLS_FRONT_H_
#define BRINDEL_TESTS_WINDOWS_TLS_FRONT_H_

#include <memory>
#include <string>

#include "test_authority.h"

namespace windows_test {

// The loopback address a front listens on.
enum class Loopback { kIpv4, kIpv6 };

class TlsFront {
 public:
  // `backend_url`: "http://127.0.0.1:<port>", as HttpTestServer gives it.
  TlsFront(const std::string& backend_url, const Credentials& credentials,
           Loopback family = Loopback::kIpv4);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // "https://<host>:<port>", without a trailing slash; `host` is a name of
  // the address the front listens on, such as the one the certificate
  // holds, or that address itself ("[::1]" for IPv6).
  std::string base_url(const std::string& host = "127.0.0.1") const;
  int failed_handshakes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace windows_test

#endif  // BRINDEL_TESTS_WINDOWS_TLS_FRONT_H_
