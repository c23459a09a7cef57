// The operating system's own word on a server's TLS certificate, for a TLS
// library whose word is not enough.
//
// Contract: server_certificate_refusal() is asked once a secure (TLS)
// connection stands and before a request goes over it; never for plain HTTP.
// `tls_context` is the connection's security context in the operating
// system's own TLS (on Windows, Schannel's CtxtHandle, as libcurl hands it
// over), null when it could not be read. `host` is the URL's host as the URL
// writes it: a name, a dotted IPv4 address or a bracketed IPv6 address. It
// returns empty when the certificate passes, else what was wrong, in words for
// the support log.
// - Windows: Schannel is the launcher's only TLS, so a null context, or one
//   that shows no certificate, is refused: an unread connection is never let
//   through. It builds the server certificate's chain from the Windows
//   certificate store for server authentication and requires a chain without
//   any trust error (a certificate for another use, such as client
//   authentication only, has one) that the SSL policy accepts. A name is held
//   to the certificate by that policy; an address (brackets stripped) only to
//   the certificate's IP address entries, byte for byte. Schannel verifies on
//   its own, but Wine's accepts any certificate, and Wine's policy matches
//   names only, so the launcher takes neither's word.
// - Elsewhere the launcher's TLS is OpenSSL under libcurl, which verifies the
//   chain and the name itself; every connection passes here.
#ifndef BRINDEL_UTILS_PLATFORM_SERVER_CERTIFICATE_H_
#define BRINDEL_UTILS_PLATFORM_SERVER_CERTIFICATE_H_

#include <string>

namespace platform {

std::string server_certificate_refusal(void* tls_context, const std::string& host);

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_SERVER_CERTIFICATE_H_
