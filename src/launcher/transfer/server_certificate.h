// The server's certificate, checked by the launcher itself against the
// platform's certificate store and the server's name, before a request goes.
//
// Contract: install_server_certificate_check() sets a libcurl callback on
// `check.transfer` (CURLOPT_PREREQFUNCTION) that runs once the connection
// stands and before the request is sent. Schannel verifies on its own on
// Windows, but Wine's accepts any certificate, so for a TLS connection
// through Schannel the callback has the platform judge the certificate
// against the certificate store and the URL's host
// (platform/server_certificate.h), also when libcurl hands over no Schannel
// context for it (which the platform refuses); a refusal ends the transfer
// with CURLE_ABORTED_BY_CALLBACK and `why` says what was wrong. Plain HTTP,
// and other TLS back ends (which verify on their own), pass. `check` must
// outlive the transfer.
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
