#include "server_certificate.h"

#ifdef _WIN32
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>
#include <windows.h>
#endif

#include <cstdio>
#include <string>

namespace launcher {
namespace {

#ifdef _WIN32
std::wstring wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &result[0], length);
  result.resize(result.size() - 1);
  return result;
}

std::string hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", value);
  return text;
}

// Empty when the store vouches for the certificate and it names `host`.
std::string verdict(CtxtHandle* context, const std::string& host) {
  PCCERT_CONTEXT certificate = nullptr;
  if (QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK)
    return "the server showed no certificate";
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  std::string why;
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &parameters,
                               0, nullptr, &chain)) {
    why = "its certificate chain could not be built";
  } else {
    std::wstring name = wide(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = &name[0];
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR)
      why = "the certificate store does not vouch for its certificate (trust errors " +
            hex(chain->TrustStatus.dwErrorStatus) + ")";
    else if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) ||
             status.dwError != 0)
      why = "its certificate is not valid for " + host + " (" + hex(status.dwError) + ")";
    CertFreeCertificateChain(chain);
  }
  CertFreeCertificateContext(certificate);
  return why;
}
#endif

int before_request(void* data, char*, char*, int, int) {
  auto& check = *static_cast<ServerCertificateCheck*>(data);
  const curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(check.transfer, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK ||
      session == nullptr) {
    check.why = "the connection's TLS state is unknown";
    return CURL_PREREQFUNC_ABORT;
  }
#ifdef _WIN32
  if (session->backend == CURLSSLBACKEND_SCHANNEL && session->internals != nullptr) {
    check.why = verdict(static_cast<CtxtHandle*>(session->internals), check.host);
    if (!check.why.empty())
      return CURL_PREREQFUNC_ABORT;
  }
#endif
  return CURL_PREREQFUNC_OK;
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
