// The POSIX side of the server certificate check: the system's TLS is not the
// launcher's, and OpenSSL under libcurl has checked the chain and the name by
// the time a request is about to go.
#include "platform/server_certificate.h"

namespace platform {

std::string server_certificate_refusal(void*, const std::string&) {
  return {};
}

}  // namespace platform
