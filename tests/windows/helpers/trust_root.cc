// Makes Windows trust a certificate authority, or stop trusting it: adds its
// certificate to the current user's root store, or deletes it from there,
// through the certificate store's own API, as a test needs before it serves
// HTTPS with certificates that authority issued.
//
//   trust_root add FILE       FILE holds one DER-encoded certificate
//   trust_root remove FILE
//
// Exit code 0 when done; 1, with the reason on standard error, when the file,
// the certificate or the store fails, and when "remove" finds no such
// certificate in the store; 2 for a command line it does not know.
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING;
constexpr const wchar_t* kRootStore = L"Root";

// The current user's root store, closed when it goes. Its registry store
// itself rather than the system store: Wine's system store is a collection
// that takes a certificate in but reports a deletion done and keeps it.
class Store {
 public:
  Store()
      : store_(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                             CERT_SYSTEM_STORE_CURRENT_USER, kRootStore)) {}
  ~Store() {
    if (store_ != nullptr)
      CertCloseStore(store_, 0);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  HCERTSTORE get() const { return store_; }

 private:
  HCERTSTORE store_;
};

// A certificate context, freed when it goes unless released first.
class Context {
 public:
  explicit Context(PCCERT_CONTEXT context) : context_(context) {}
  ~Context() {
    if (context_ != nullptr)
      CertFreeCertificateContext(context_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  PCCERT_CONTEXT get() const { return context_; }
  PCCERT_CONTEXT release() {
    PCCERT_CONTEXT context = context_;
    context_ = nullptr;
    return context;
  }

 private:
  PCCERT_CONTEXT context_;
};

int fail(const char* what) {
  std::fprintf(stderr, "trust_root: %s (error 0x%08lx)\n", what,
               static_cast<unsigned long>(GetLastError()));
  return 1;
}

bool read_file(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof();
}

int add(HCERTSTORE store, const std::string& der) {
  if (!CertAddEncodedCertificateToStore(store, kEncoding, reinterpret_cast<const BYTE*>(der.data()),
                                        static_cast<DWORD>(der.size()),
                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    return fail("cannot add the certificate to the root store");
  }
  return 0;
}

int remove(HCERTSTORE store, const std::string& der) {
  const Context wanted(CertCreateCertificateContext(
      kEncoding, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size())));
  if (wanted.get() == nullptr)
    return fail("not a DER-encoded certificate");
  Context found(
      CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_EXISTING, wanted.get(), nullptr));
  if (found.get() == nullptr)
    return fail("the certificate is not in the root store");
  // Deleting frees the context, whether it succeeds or not.
  if (!CertDeleteCertificateFromStore(found.release()))
    return fail("cannot delete the certificate from the root store");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool adding = argc == 3 && std::strcmp(argv[1], "add") == 0;
  const bool removing = argc == 3 && std::strcmp(argv[1], "remove") == 0;
  if (!adding && !removing) {
    std::fprintf(stderr, "usage: trust_root add|remove CERTIFICATE.der\n");
    return 2;
  }
  std::string der;
  if (!read_file(argv[2], der) || der.empty())
    return fail("cannot read the certificate file");
  const Store store;
  if (store.get() == nullptr)
    return fail("cannot open the current user's root store");
  return adding ? add(store.get(), der) : remove(store.get(), der);
}
