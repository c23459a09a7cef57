// The server's certificate, checked by the launcher itself against the
// platform's certificate store and the server's name, before a request goes.
//
// Contract: install_server_certificate_check() sets a libcurl callback on
// `check.transfer` (CURLOPT_PREREQFUNCTION) that runs once
// the connection stands and before the request is sent. Schannel verifies
// on its own on Windows, but Wine's accepts any certificate, so the launcher
// asks the store itself rather than trust the library's word. For a TLS connection
// through Schannel it builds the certificate's chain from the Windows
// certificate store and requires a chain without any trust error that the
// SSL policy accepts for the URL's host; otherwise the transfer ends with
// CURLE_ABORTED_BY_CALLBACK and `why` says what was wrong. Plain HTTP, and
// other TLS back ends (which verify on their own), pass. `check` must outlive
// the transfer.
#ifndef BRINDEL_LAUNCHER_SERVER_CERTIFICATE_H_
#define BRINDEL_LAUNCHER_SERVER_CERTIFICATE_H_

#include <curl/curl.h>

#include <string>

namespace launcher {

struct ServerCertificateCheck {
  CURL* transfer = nullptr;
  std::string host;
  std::string why;  // empty while nothing was refused
};

bool install_server_certificate_check(ServerCertificateCheck& check, const char* url);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SERVER_CERTIFICATE_H_
