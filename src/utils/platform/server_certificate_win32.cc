// The Windows side of the server certificate check: the certificate store's
// verdict on what Schannel received, as Wine's Schannel accepts anything.
#include "platform/server_certificate.h"

// Windows' sockets before windows.h, which would otherwise bring the old ones.
#include <winsock2.h>
// The security and address headers take their types from windows.h.
#include <windows.h>
#include <ws2tcpip.h>

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32_text.h"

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

struct FreeLocal {
  void operator()(void* memory) const { LocalFree(memory); }
};
using AlternativeNames = std::unique_ptr<CERT_ALT_NAME_INFO, FreeLocal>;

std::string hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", value);
  return text;
}

// The host as a certificate names it: a URL writes an IPv6 address in
// brackets, a certificate never does.
std::string unbracketed(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// The bytes of `host` when it is an IP address (4 for IPv4, 16 for IPv6),
// as a certificate's IP address entry holds them; empty for a name.
std::string address_bytes(const std::string& host) {
  IN_ADDR v4{};
  if (InetPtonA(AF_INET, host.c_str(), &v4) == 1)
    return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
  IN6_ADDR v6{};
  if (InetPtonA(AF_INET6, host.c_str(), &v6) == 1)
    return std::string(reinterpret_cast<const char*>(&v6), sizeof v6);
  return {};
}

// Whether the certificate's subjectAltName holds an IP address entry equal
// to `address`. An address is matched there only, never in the common name.
bool names_address(const CERT_CONTEXT* certificate, const std::string& address) {
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (extension == nullptr)
    return false;
  CERT_ALT_NAME_INFO* decoded = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded,
                           &size)) {
    return false;
  }
  const AlternativeNames names(decoded);
  for (DWORD i = 0; i < names->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
        entry.IPAddress.cbData == address.size() &&
        std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0) {
      return true;
    }
  }
  return false;
}

// Empty when the SSL policy accepts the chain for a server; it checks the
// chain's name against `server_name` unless that is null.
std::string policy_refusal(const CERT_CHAIN_CONTEXT* chain, const wchar_t* server_name,
                           const std::string& host) {
  std::wstring name = server_name != nullptr ? server_name : L"";
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = server_name != nullptr ? &name[0] : nullptr;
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

// Empty when the store vouches for every link of the chain, for server
// authentication, and the certificate is the one of `host`: by the SSL
// policy for a name, by its IP address entries for an address (Wine's policy
// matches names only).
std::string chain_refusal(const CERT_CHAIN_CONTEXT* chain, const CERT_CONTEXT* certificate,
                          const std::string& host) {
  if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
    return "the certificate store does not vouch for its certificate for a server (trust "
           "errors " +
           hex(chain->TrustStatus.dwErrorStatus) + ")";
  }
  const std::string name = unbracketed(host);
  const std::string address = address_bytes(name);
  if (address.empty())
    return policy_refusal(chain, wide(name).c_str(), host);
  if (!names_address(certificate, address))
    return "its certificate names no IP address " + name;
  return policy_refusal(chain, nullptr, host);
}

// The chain of `certificate` as the store builds it, asked for server
// authentication, so that a certificate for any other use shows a trust
// error.
const CERT_CHAIN_CONTEXT* server_chain(const CERT_CONTEXT* certificate) {
  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
  parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT built = nullptr;
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &parameters,
                               0, nullptr, &built)) {
    return nullptr;
  }
  return built;
}

}  // namespace

std::string server_certificate_refusal(void* tls_context, const std::string& host) {
  if (tls_context == nullptr)
    return "the secure connection's Schannel context could not be read";
  PCCERT_CONTEXT shown = nullptr;
  if (QueryContextAttributesW(static_cast<CtxtHandle*>(tls_context),
                              SECPKG_ATTR_REMOTE_CERT_CONTEXT, &shown) != SEC_E_OK ||
      shown == nullptr) {
    return "the server showed no certificate";
  }
  const Certificate certificate(shown);
  const Chain chain(server_chain(certificate.get()));
  if (!chain)
    return "its certificate chain could not be built";
  return chain_refusal(chain.get(), certificate.get(), host);
}

}  // namespace platform
