// The proxy settings' own notation (Windows' Internet settings, and what
// WinHTTP hands back from a configuration script), read for one URL: which
// proxy of a list serves the URL's scheme, and whether its host is passed by.
//
// Contract: proxy_for_scheme() picks from `proxies`, entries
// "[SCHEME=][PROXYSCHEME://]HOST[:PORT]" separated by semicolons or blanks,
// the first entry named for `scheme` ("https=HOST:PORT"), else the first
// entry named for none, else the first "socks=" entry; an entry named for
// another scheme never serves. It gives the proxy as libcurl takes it,
// "PROXYSCHEME://HOST:PORT": an entry without a scheme is an HTTP proxy
// (spoken to in plain HTTP, a secure URL going through it by CONNECT), a
// "socks=" entry a SOCKS 4 proxy, and the port is the scheme's default (80,
// 1080) where the entry names none. Nothing when no entry serves, or the one
// that does is not a host and port (it is not handed on half-read).
//
// is_bypassed() tells whether a URL's `host` (as the URL writes it, an IPv6
// address in brackets), reached by `scheme` on `port`, goes directly by the
// bypass list `bypass`, entries separated by semicolons or blanks, compared
// without regard to case: "<local>" names every host without a dot; any
// other entry is a host pattern in which "*" stands for any run of
// characters, optionally after "SCHEME://" and before ":PORT", each of which
// must then match too. A loopback host ("localhost", 127.x.x.x, [::1]) is
// passed by unless the list holds "<-loopback>", as on Windows.
#ifndef BRINDEL_LAUNCHER_PROXY_RULES_H_
#define BRINDEL_LAUNCHER_PROXY_RULES_H_

#include <optional>
#include <string>

namespace launcher {

std::optional<std::string> proxy_for_scheme(const std::string& proxies, const std::string& scheme);

bool is_bypassed(const std::string& bypass, const std::string& scheme, const std::string& host,
                 long port);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PROXY_RULES_H_
