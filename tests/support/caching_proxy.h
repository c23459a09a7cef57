// A real caching HTTP proxy for tests: Debian's squid, set up as a campus or
// an office runs one in front of its computers. It keeps what it fetched in
// memory for as long as heuristic freshness lets it (an answer without an
// expiry counts as fresh for a day at least, and for as long as it had been
// unchanged, up to a week), and it asks the server again only when a client
// says "no-cache".
//
// Contract: program() finds squid along PATH or in /usr/sbin, where Debian
// puts it (outside an ordinary user's PATH); empty when it is not installed.
// The constructor starts it in the foreground on a free port of 127.0.0.1,
// with its configuration, logs and pid file in a temporary folder of its
// own, and returns once it accepts connections; it throws std::runtime_error
// when squid is missing, cannot be started or does not come up. Started as
// root, squid gives root up for the user "proxy", as Debian runs it, which
// then owns the folder. results() gives what it did with every request it
// answered so far, in order, as "RESULT/STATUS METHOD URL"
// ("TCP_MEM_HIT/200 GET http://127.0.0.1:8080/file"). Each proxy has a
// service name of its own, so that several run at once. The destructor
// stops it and removes its files, its shared memory segments too.
//
// A proxy made with a ProxyLogonDemand lets a request through only with the
// logon it asks for (407 until then), as squid's own helpers check it: Basic
// against a password file holding `user` and `password` (made with OpenSSL's
// "passwd -apr1", which must be along PATH); or NTLM, by squid's test helper,
// which takes any name and password from a client that speaks NTLM. Its
// results then name the user it let through: "TCP_MISS/200 GET URL alice".
#ifndef BRINDEL_TESTS_SUPPORT_CACHING_PROXY_H_
#define BRINDEL_TESTS_SUPPORT_CACHING_PROXY_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "subprocess.h"
#include "temp_dir.h"

namespace test_support {

struct ProxyLogonDemand {
  enum class Scheme { kNone, kBasic, kNtlm } scheme = Scheme::kNone;
  std::string user;      // for Basic
  std::string password;  // for Basic
};

class CachingProxy {
 public:
  static std::filesystem::path program();

  explicit CachingProxy(const ProxyLogonDemand& logon = {});
  ~CachingProxy();
  CachingProxy(const CachingProxy&) = delete;
  CachingProxy& operator=(const CachingProxy&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>", as a proxy setting names it.
  std::string address() const;

  std::vector<std::string> results() const;

 private:
  TempDir folder_;
  int port_ = 0;
  std::string service_;  // squid's -n, which names its shared memory
  std::unique_ptr<Subprocess> process_;
};

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_CACHING_PROXY_H_
