// The proxy that the operating system's own settings name for a URL, for
// the transfers to hand to libcurl.
//
// Contract: system_proxy_for() tells what the participant's settings say of
// `url` (an absolute http or https URL); it never fails, and settings that
// cannot be read count as none. Safe from any thread.
// - Windows: the current user's Internet settings, as
//   WinHttpGetIEProxyConfigForCurrentUser reads them. Where automatic
//   detection is on, or a configuration script is set, WinHTTP finds and runs
//   the script for `url` (WinHttpGetProxyForUrl), detection first, as
//   Windows' own programs do; the first that answers decides, also when it
//   says to connect directly. Where neither answers (no script found, a
//   script that cannot be fetched or fails), the manual proxy holds when one
//   is set, else none. A detection or script that found nothing is not tried
//   again in this process: looking for one may take seconds.
// - Elsewhere the system keeps no such settings: always kNothing. (The
//   environment variables are libcurl's to read on every system.)
// The texts are the settings' own, in UTF-8 and in Windows' notation
// (proxy_rules.h reads them): `proxies` a list of "[SCHEME=]HOST[:PORT]"
// entries, `bypass` a list of host patterns, both separated by semicolons or
// blanks.
#ifndef BRINDEL_UTILS_PLATFORM_SYSTEM_PROXY_H_
#define BRINDEL_UTILS_PLATFORM_SYSTEM_PROXY_H_

#include <string>

namespace platform {

struct SystemProxy {
  enum class From {
    kNothing,   // no proxy is set: connect directly
    kManual,    // the manual proxy and its bypass list
    kScript,    // the configuration script at `script`
    kDetected,  // the script that automatic detection found
  };
  From from = From::kNothing;
  std::string proxies;  // empty for a script or detection: connect directly
  std::string bypass;
  std::string script;  // the configuration script's URL, for kScript
};

SystemProxy system_proxy_for(const std::string& url);

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_SYSTEM_PROXY_H_
