#include "server_certificate.h"

#include <optional>
#include <string>

#include "platform/server_certificate.h"
#include "url_parts.h"

namespace launcher {
namespace {

// Whether the connection the request is about to go over is TLS. libcurl
// names the scheme in capitals or not, depending on its version.
bool is_secure(CURL* transfer) {
  const char* scheme = nullptr;
  return curl_easy_getinfo(transfer, CURLINFO_SCHEME, &scheme) != CURLE_OK || scheme == nullptr ||
         curl_strequal(scheme, "https") != 0;
}

int before_request(void* data, char*, char*, int, int) {
  auto& check = *static_cast<ServerCertificateCheck*>(data);
  if (!is_secure(check.transfer))
    return CURL_PREREQFUNC_OK;
  const curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(check.transfer, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK ||
      session == nullptr) {
    check.why = "the connection's TLS state is unknown";
    return CURL_PREREQFUNC_ABORT;
  }
  // Only the system's own TLS has a context the platform can ask about; a
  // null one (libcurl found no TLS state on a secure connection) the
  // platform refuses where that TLS is the launcher's.
  void* system_tls = session->backend == CURLSSLBACKEND_SCHANNEL ? session->internals : nullptr;
  check.why = platform::server_certificate_refusal(system_tls, check.host);
  return check.why.empty() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// The host part of `url`; nothing when libcurl cannot read it.
bool host_of(const char* url, std::string& host) {
  const std::optional<UrlParts> parts = url_parts(url);
  const std::optional<std::string> part = parts ? url_part(*parts, CURLUPART_HOST) : std::nullopt;
  if (!part)
    return false;
  host = *part;
  return true;
}

}  // namespace

bool install_server_certificate_check(ServerCertificateCheck& check, const char* url) {
  return host_of(url, check.host) &&
         curl_easy_setopt(check.transfer, CURLOPT_PREREQFUNCTION, &before_request) == CURLE_OK &&
         curl_easy_setopt(check.transfer, CURLOPT_PREREQDATA, &check) == CURLE_OK;
}

}  // namespace launcher
