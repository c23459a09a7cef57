// Asks Schannel, the way libcurl does for a launcher that keeps its default
// certificate checks, to open TLS to a server, and then asks the certificate
// store on its own what it thinks of the server's certificate. Tells whether
// the platform's Schannel verifies server certificates at all.
//
//   schannel_probe NAME PORT     NAME: the server's name or address, which
//                                the certificate must hold
//
// Prints two lines:
//   handshake: 0x<status of InitializeSecurityContext, 0x00000000 accepted>
//   chain trust errors: 0x<the chain's CERT_TRUST_* error bits>
//   store and name: 0x<CertVerifyCertificateChainPolicy's verdict>
// (the last two only when the handshake completed). Exit code 0 when Schannel
// refused the certificate, 1 when it accepted it, 2 when the probe itself
// failed (no connection, no credentials).
#define SECURITY_WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kAccepted = 1;
constexpr int kRefused = 0;
constexpr int kProbeFailed = 2;

// What libcurl asks of Schannel when certificates are to be verified and no
// CA file is given: automatic validation with revocation checks.
constexpr DWORD kCredentialFlags = SCH_CRED_AUTO_CRED_VALIDATION | SCH_CRED_REVOCATION_CHECK_CHAIN;
constexpr ULONG kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

struct Winsock {
  Winsock() {
    WSADATA data;
    ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~Winsock() {
    if (ok)
      WSACleanup();
  }
  bool ok;
};

struct Socket {
  SOCKET handle = INVALID_SOCKET;
  ~Socket() {
    if (handle != INVALID_SOCKET)
      closesocket(handle);
  }
};

struct Credentials {
  CredHandle handle{};
  bool held = false;
  ~Credentials() {
    if (held)
      FreeCredentialsHandle(&handle);
  }
};

struct Context {
  CtxtHandle handle{};
  bool held = false;
  ~Context() {
    if (held)
      DeleteSecurityContext(&handle);
  }
};

bool connect_to(Socket& socket_, const char* name, const char* port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, port, &hints, &found) != 0)
    return false;
  socket_.handle = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  const bool connected =
      socket_.handle != INVALID_SOCKET &&
      connect(socket_.handle, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  freeaddrinfo(found);
  return connected;
}

bool send_token(SOCKET socket_, SecBuffer& token) {
  bool sent = true;
  if (token.pvBuffer != nullptr) {
    sent = send(socket_, static_cast<const char*>(token.pvBuffer), static_cast<int>(token.cbBuffer),
                0) == static_cast<int>(token.cbBuffer);
    FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
  }
  return sent;
}

// The client's side of the handshake, to its end; its final status.
SECURITY_STATUS handshake(SOCKET socket_, Credentials& credentials, Context& context,
                          std::wstring& target) {
  std::string received;
  bool need_data = false;
  for (;;) {
    if (need_data) {
      char buffer[16384];
      const int got = recv(socket_, buffer, sizeof buffer, 0);
      if (got <= 0)
        return SEC_E_INTERNAL_ERROR;  // the server closed first
      received.append(buffer, static_cast<std::size_t>(got));
    }
    SecBuffer in[2] = {{static_cast<ULONG>(received.size()), SECBUFFER_TOKEN, &received[0]},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc in_description{SECBUFFER_VERSION, 2, in};
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc out_description{SECBUFFER_VERSION, 1, &out};
    ULONG attributes = 0;
    const SECURITY_STATUS status = InitializeSecurityContextW(
        &credentials.handle, context.held ? &context.handle : nullptr, &target[0], kContextFlags, 0,
        0, context.held ? &in_description : nullptr, 0, &context.handle, &out_description,
        &attributes, nullptr);
    context.held = true;
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      need_data = true;
      continue;
    }
    if (!send_token(socket_, out))
      return SEC_E_INTERNAL_ERROR;
    if (status != SEC_I_CONTINUE_NEEDED)
      return status;
    if (in[1].BufferType == SECBUFFER_EXTRA)
      received.erase(0, received.size() - in[1].cbBuffer);
    else
      received.clear();
    need_data = received.empty();
  }
}

// The certificate store's verdict on the server's certificate for `target`.
DWORD store_verdict(Context& context, std::wstring& target) {
  PCCERT_CONTEXT certificate = nullptr;
  if (QueryContextAttributesW(&context.handle, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
      SEC_E_OK)
    return static_cast<DWORD>(SEC_E_INTERNAL_ERROR);
  CERT_CHAIN_PARA chain_parameters{};
  chain_parameters.cbSize = sizeof chain_parameters;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  DWORD verdict = static_cast<DWORD>(SEC_E_INTERNAL_ERROR);
  if (CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore,
                              &chain_parameters, 0, nullptr, &chain)) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = &target[0];
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS result{};
    result.cbSize = sizeof result;
    if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &result))
      verdict = result.dwError;
    std::printf("chain trust errors: 0x%08lx\n",
                static_cast<unsigned long>(chain->TrustStatus.dwErrorStatus));
    CertFreeCertificateChain(chain);
  }
  CertFreeCertificateContext(certificate);
  return verdict;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: schannel_probe NAME PORT\n");
    return kProbeFailed;
  }
  const Winsock winsock;
  Socket connection;
  if (!winsock.ok || !connect_to(connection, argv[1], argv[2])) {
    std::fprintf(stderr, "schannel_probe: cannot connect to %s:%s\n", argv[1], argv[2]);
    return kProbeFailed;
  }
  std::wstring target(argv[1], argv[1] + std::string(argv[1]).size());
  SCHANNEL_CRED schannel{};
  schannel.dwVersion = SCHANNEL_CRED_VERSION;
  schannel.dwFlags = kCredentialFlags;
  Credentials credentials;
  wchar_t package[] = UNISP_NAME_W;
  if (AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &schannel, nullptr,
                                nullptr, &credentials.handle, nullptr) != SEC_E_OK) {
    std::fprintf(stderr, "schannel_probe: no Schannel credentials\n");
    return kProbeFailed;
  }
  credentials.held = true;
  Context context;
  const SECURITY_STATUS status = handshake(connection.handle, credentials, context, target);
  std::printf("handshake: 0x%08lx\n", static_cast<unsigned long>(status));
  if (status != SEC_E_OK)
    return kRefused;
  std::printf("store and name: 0x%08lx\n",
              static_cast<unsigned long>(store_verdict(context, target)));
  return kAccepted;
}
