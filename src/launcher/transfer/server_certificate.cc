#include "server_certificate.h"

#include <string>

#include "platform/server_certificate.h"

namespace launcher {
namespace {

int before_request(void* data, char*, char*, int, int) {
  auto& check = *static_cast<ServerCertificateCheck*>(data);
  const curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(check.transfer, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK ||
      session == nullptr) {
    check.why = "the connection's TLS state is unknown";
    return CURL_PREREQFUNC_ABORT;
  }
  // Only the system's own TLS has a context the platform can ask about.
  void* system_tls = session->backend == CURLSSLBACKEND_SCHANNEL ? session->internals : nullptr;
  check.why = platform::server_certificate_refusal(system_tls, check.host);
  return check.why.empty() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

}  // namespace

bool install_server_certificate_check(ServerCertificateCheck& check, const char* url) {
  CURLU* parts = curl_url();
  char* host = nullptr;
  const bool parsed = parts != nullptr && curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
                      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK;
  if (parsed)
    check.host = host;
  curl_free(host);
  curl_url_cleanup(parts);
  return parsed &&
         curl_easy_setopt(check.transfer, CURLOPT_PREREQFUNCTION, &before_request) == CURLE_OK &&
         curl_easy_setopt(check.transfer, CURLOPT_PREREQDATA, &check) == CURLE_OK;
}

}  // namespace launcher
