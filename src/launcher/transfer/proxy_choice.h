// Which way one transfer goes to its server, directly or through a proxy,
// as the participant's machine is set up; and telling libcurl and the
// support log so.
//
// Contract: choose_proxy() decides for `url` (an absolute http or https URL).
// Where the environment names a proxy for the URL's scheme in a variable
// that libcurl reads (SCHEME_proxy; for schemes other than http also
// SCHEME_PROXY; all_proxy, ALL_PROXY), libcurl keeps its own choice and
// `query` is not asked. Otherwise the system's settings decide (`query`,
// platform/system_proxy.h, read by proxy_rules.h): their proxy for the URL's
// scheme, unless their bypass list passes the URL's host by; no proxy when
// they name none. Loopback hosts pass by unasked only under the manual
// setting, as on Windows: a configuration script has judged the URL itself.
// use_proxy() hands a chosen proxy to libcurl (CURLOPT_PROXY) with the logon
// it may be answered with, and changes nothing else on the handle, so
// libcurl's no_proxy and NO_PROXY pass hosts by on top of any choice, on
// every system.
//
// The logon a proxy that asks for one (407) is answered with: a proxy of the
// environment, Basic with the name and password its variable's address holds
// (libcurl reads them; none where it holds none); a proxy that the
// participant's own settings name (the manual proxy, or the configuration
// script they set), their own system logon, as libcurl does it through
// Windows' SSPI, by Negotiate or NTLM (kSystem); a proxy that a script found by
// automatic detection names comes from whatever network answered the
// detection, and is offered none.
//
// `line` is the support log's line of the choice, naming the proxy and the
// logon it is offered: empty where neither the environment nor the settings
// name any proxy, so a machine without one logs nothing new. Credentials
// written into a proxy's address never reach it. libcurl's own error texts
// quote an environment's address it cannot use as written, its password
// too: without_secrets() gives such a text with the address as the log shows
// it.
#ifndef BRINDEL_LAUNCHER_PROXY_CHOICE_H_
#define BRINDEL_LAUNCHER_PROXY_CHOICE_H_

#include <curl/curl.h>

#include <functional>
#include <string>

#include "platform/system_proxy.h"

namespace launcher {

using SystemProxyQuery = std::function<platform::SystemProxy(const std::string& url)>;

enum class ProxyLogon {
  kBasic,   // Basic, with what the proxy's address holds, if anything
  kSystem,  // the participant's own logon, by Negotiate or NTLM
};

struct ProxyChoice {
  std::string proxy;  // as libcurl takes it; empty: none of the settings'
  std::string line;   // for the support log; empty: nothing to tell
  ProxyLogon logon = ProxyLogon::kBasic;
  std::string written;  // the environment's address as written; empty: none
};

ProxyChoice choose_proxy(const std::string& url, const SystemProxyQuery& query);

bool use_proxy(CURL* transfer, const ProxyChoice& choice);

std::string without_secrets(const ProxyChoice& choice, std::string text);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PROXY_CHOICE_H_
