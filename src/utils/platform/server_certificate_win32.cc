// The Windows side of the server certificate check: the certificate store's
// verdict on what Schannel received, as Wine's Schannel accepts anything.
#include "platform/server_certificate.h"

// The security headers take their types from windows.h.
#include <windows.h>

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <cstdio>
#include <memory>

namespace platform {

namespace {

struct FreeCertificate {
  void operator()(const CERT_CONTEXT* certificate) const {
    CertFreeCertificateContext(certificate);
  }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, FreeCertificate>;

struct FreeChain {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, FreeChain>;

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

// Empty when the store vouches for every link of the chain and the SSL
// policy accepts it for `host`.
std::string chain_refusal(const CERT_CHAIN_CONTEXT* chain, const std::string& host) {
  if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
    return "the certificate store does not vouch for its certificate (trust errors " +
           hex(chain->TrustStatus.dwErrorStatus) + ")";
  }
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
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) ||
      status.dwError != 0) {
    return "its certificate is not valid for " + host + " (" + hex(status.dwError) + ")";
  }
  return {};
}

}  // namespace

std::string server_certificate_refusal(void* tls_context, const std::string& host) {
  if (tls_context == nullptr)
    return {};
  PCCERT_CONTEXT shown = nullptr;
  if (QueryContextAttributesW(static_cast<CtxtHandle*>(tls_context),
                              SECPKG_ATTR_REMOTE_CERT_CONTEXT, &shown) != SEC_E_OK) {
    return "the server showed no certificate";
  }
  const Certificate certificate(shown);
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  PCCERT_CHAIN_CONTEXT built = nullptr;
  if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate->hCertStore,
                               &parameters, 0, nullptr, &built)) {
    return "its certificate chain could not be built";
  }
  const Chain chain(built);
  return chain_refusal(chain.get(), host);
}

}  // namespace platform
