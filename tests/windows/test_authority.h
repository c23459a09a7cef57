// Certificates for a test's HTTPS server: a certificate authority of its own,
// made afresh for each TestAuthority, and the server certificates it issues.
//
// Contract: every certificate is X.509 v3 with a new RSA key, valid from an
// hour ago for a day (a certificate issued with kExpired ended a day ago).
// A server certificate names its server in the subject's common name and in
// subjectAltName (an IP address entry for an IPv4 or IPv6 address, a DNS
// entry otherwise), is for server authentication (or, issued with
// kClientAuthenticationOnly, for client authentication only) and is no
// authority itself. The
// authority's own certificate is an authority for any depth and is
// self-signed. self_signed() makes a server certificate that no authority
// issued. Failures of OpenSSL throw std::runtime_error.
#ifndef BRINDEL_TESTS_WINDOWS_TEST_AUTHORITY_H_
#define BRINDEL_TESTS_WINDOWS_TEST_AUTHORITY_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace windows_test {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// What a server presents: its certificate, and the key that proves it.
struct Credentials {
  Certificate certificate;
  Key key;
};

enum class Validity { kCurrent, kExpired };
enum class Usage { kServerAuthentication, kClientAuthenticationOnly };

class TestAuthority {
 public:
  TestAuthority();

  // A server certificate for `server_name`, e.g. "127.0.0.1", "::1" or
  // "localhost".
  Credentials issue(const std::string& server_name, Validity validity = Validity::kCurrent,
                    Usage usage = Usage::kServerAuthentication) const;
  // The authority's certificate, DER-encoded, as a certificate store takes it.
  std::string certificate_der() const;

 private:
  Credentials own_;
};

Credentials self_signed(const std::string& server_name);

}  // namespace windows_test

#endif  // BRINDEL_TESTS_WINDOWS_TEST_AUTHORITY_H_
