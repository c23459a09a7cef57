/*
 * Serves a fixed body over https, with a P-256 key and a certificate generated in the constructor.
 * A failure to make the key, the signature or the server aborts the process, so a test does not go
 * on with a half-built server.
 */
#include "tls_test_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdlib>

namespace download_test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

// A certificate for 127.0.0.1, valid for a day, signed with its own key.
std::unique_ptr<X509, CertificateFree> self_signed(EVP_PKEY* key) {
  std::unique_ptr<X509, CertificateFree> certificate(X509_new());
  // X.509 counts versions from zero, so 2 means version 3.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24L * 60 * 60);
  X509_set_pubkey(certificate.get(), key);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  // The first -1 has OpenSSL measure the string, the second appends the entry at the end of the
  // name.
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject is what marks the certificate as self-signed.
  X509_set_issuer_name(certificate.get(), name);
  // Signing comes last because the signature covers the fields set above; a field changed later
  // would invalidate it.
  if (X509_sign(certificate.get(), key, EVP_sha256()) == 0)
    std::abort();
  return certificate;
}

}  // namespace

TlsTestServer::TlsTestServer() {
  const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  if (!key)
    std::abort();
  const auto certificate = self_signed(key.get());
  // The server takes its own references to the certificate and the key.
  server_ = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
  if (!server_->is_valid())
    std::abort();
  server_->Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret body\n", "application/octet-stream");
  });
  serving_.emplace(*server_, "https");
  base_url_ = serving_->base_url();
}

// Defined here, where httplib::SSLServer is a complete type, as the unique_ptr member needs to
// delete it.
TlsTestServer::~TlsTestServer() = default;

}  // namespace download_test
