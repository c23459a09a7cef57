/*
 * Builds X.509 certificates and their RSA keys in memory with OpenSSL. The TestAuthority
 * constructor makes a certificate that signs itself, and issue() then uses that name and key to
 * sign server certificates; self_signed() takes the same path with no issuer. Each certificate
 * goes through the same order: key, basic fields, extensions, signature, because the signature
 * covers all that is set before it. The authority's own credentials are the only state kept
 * between calls, and issuing reads them without changing them.
 */
#include "test_authority.h"

#include <arpa/inet.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <utility>

namespace windows_test {
namespace {

// In seconds and of type long, as X509_gmtime_adj() takes its offsets.
constexpr long kHour = 60L * 60;
constexpr long kDay = 24 * kHour;
constexpr int kRsaBits = 2048;
constexpr char kAuthorityName[] = "Brindel Test Authority";

void check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string("OpenSSL: cannot ") + what);
}

Key new_key() {
  // The pointer owns the key before the check, and a failed generation leaves it null. Each call
  // makes another key, so no two certificates here share one.
  Key key(EVP_RSA_gen(kRsaBits));
  check(key != nullptr, "make a key");
  return key;
}

bool is_ip_address(const std::string& name) {
  unsigned char address[16];
  return inet_pton(AF_INET, name.c_str(), address) == 1 ||
         inet_pton(AF_INET6, name.c_str(), address) == 1;
}

// A random serial: a store that has seen one certificate of an issuer must
// never take a new one for it.
void set_random_serial(X509* certificate) {
  unsigned char bytes[8];
  check(RAND_bytes(bytes, sizeof bytes) == 1, "draw a serial");
  // BN_bin2bn() takes the first byte as the most significant, so 0xff becomes 0x7f here and 63
  // random bits remain.
  bytes[0] &= 0x7f;  // positive
  const std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(bytes, sizeof bytes, nullptr),
                                                           &BN_free);
  // Writes into the serial number the certificate already owns; only the intermediate BIGNUM has
  // to be freed here.
  check(number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr,
        "set a serial");
}

// `value` in the syntax of OpenSSL's configuration files, e.g. "CA:TRUE".
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Values such as "hash" and "keyid:always" are computed from the subject and issuer given here,
  // so both need their keys and names by now.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  const std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value), &X509_EXTENSION_free);
  // X509_add_ext() adds a copy at the end (-1), so the local extension is still ours to free.
  check(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "add an extension");
}

// A certificate for `subject_key` named `common_name`, not yet signed and
// without extensions; `issuer` null for one that issues itself.
Certificate unsigned_certificate(EVP_PKEY* subject_key, const std::string& common_name,
                                 X509* issuer, Validity validity) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "make a certificate");
  X509* made = certificate.get();
  // Offsets from now: -172800 to -86400 seconds when expired, -3600 to 86400 otherwise. The hour
  // in the past tolerates a verifier whose clock runs a little behind.
  const long from = validity == Validity::kExpired ? -2 * kDay : -kHour;
  const long until = validity == Validity::kExpired ? -kDay : kDay;
  X509_NAME* subject = X509_get_subject_name(made);
  // Version numbers count from zero, so 2 means v3, which extensions require. The chain runs left
  // to right: the common name must be in `subject` before a self-issued certificate copies it as
  // its issuer.
  check(X509_set_version(made, 2) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(made), from) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(made), until) != nullptr &&
            X509_set_pubkey(made, subject_key) == 1 &&
            X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(common_name.c_str()),
                                       -1, -1, 0) == 1 &&
            X509_set_issuer_name(made,
                                 issuer != nullptr ? X509_get_subject_name(issuer) : subject) == 1,
        "fill in a certificate");
  set_random_serial(made);
  return certificate;
}

// A server certificate for `server_name`, signed by `issuer` (its own key
// when `issuer` is null).
Credentials server_credentials(const std::string& server_name, const Credentials* issuer,
                               Validity validity, Usage usage) {
  Credentials server{nullptr, new_key()};
  X509* issuer_certificate = issuer != nullptr ? issuer->certificate.get() : nullptr;
  server.certificate =
      unsigned_certificate(server.key.get(), server_name, issuer_certificate, validity);
  X509* made = server.certificate.get();
  X509* signer = issuer_certificate != nullptr ? issuer_certificate : made;
  const std::string alternative_name = (is_ip_address(server_name) ? "IP:" : "DNS:") + server_name;
  add_extension(made, signer, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(made, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_extension(made, signer, NID_ext_key_usage,
                usage == Usage::kServerAuthentication ? "serverAuth" : "clientAuth");
  add_extension(made, signer, NID_subject_alt_name, alternative_name.c_str());
  add_extension(made, signer, NID_subject_key_identifier, "hash");
  // Copies the issuer's subject key identifier and fails if there is none, so the authority must
  // carry one.
  if (issuer_certificate != nullptr)
    add_extension(made, signer, NID_authority_key_identifier, "keyid:always");
  EVP_PKEY* signing_key = issuer != nullptr ? issuer->key.get() : server.key.get();
  // Comes last, since a later change would invalidate the signature. X509_sign() returns the
  // signature's size, hence the test for more than zero.
  check(X509_sign(made, signing_key, EVP_sha256()) > 0, "sign a server certificate");
  return server;
}

}  // namespace

// The key comes first, with the certificate still null, because the certificate is built around
// it.
TestAuthority::TestAuthority() : own_{nullptr, new_key()} {
  own_.certificate =
      unsigned_certificate(own_.key.get(), kAuthorityName, nullptr, Validity::kCurrent);
  X509* made = own_.certificate.get();
  add_extension(made, made, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(made, made, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(made, made, NID_subject_key_identifier, "hash");
  check(X509_sign(made, own_.key.get(), EVP_sha256()) > 0, "sign the authority's certificate");
}

Credentials TestAuthority::issue(const std::string& server_name, Validity validity,
                                 Usage usage) const {
  return server_credentials(server_name, &own_, validity, usage);
}

std::string TestAuthority::certificate_der() const {
  unsigned char* bytes = nullptr;
  // Given a null pointer, i2d_X509() allocates the buffer itself, which OPENSSL_free() must
  // release. DER may contain zero bytes, so the string is built from the length.
  const int length = i2d_X509(own_.certificate.get(), &bytes);
  check(length > 0, "encode the authority's certificate");
  std::string der(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(bytes);
  return der;
}

Credentials self_signed(const std::string& server_name) {
  return server_credentials(server_name, nullptr, Validity::kCurrent, Usage::kServerAuthentication);
}

}  // namespace windows_test
