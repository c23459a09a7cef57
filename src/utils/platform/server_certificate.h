// The operating system's own word on a server's TLS certificate, for a TLS
// library whose word is not enough.
//
// Contract: server_certificate_refusal() is asked once a TLS connection
// stands and before a request goes over it. `tls_context` is the
// connection's security context in the operating system's own TLS (on
// Windows, Schannel's CtxtHandle, as libcurl hands it over); null when
// another TLS library made the connection. It returns empty when the
// certificate passes, else what was wrong, in words for the support log.
// - Windows: it builds the server certificate's chain from the Windows
//   certificate store and requires a chain without any trust error that the
//   SSL policy accepts for `host`. Schannel verifies on its own, but Wine's
//   accepts any certificate, so the launcher does not take its word.
// - Elsewhere the launcher's TLS is OpenSSL under libcurl, which verifies the
//   chain and the name itself; every connection passes here.
// A null `tls_context` passes everywhere.
#ifndef BRINDEL_UTILS_PLATFORM_SERVER_CERTIFICATE_H_
#define BRINDEL_UTILS_PLATFORM_SERVER_CERTIFICATE_H_

#include <string>

namespace platform {

std::string server_certificate_refusal(void* tls_context, const std::string& host);

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_SERVER_CERTIFICATE_H_
