// The Windows side of the system's proxy: the current user's Internet
// settings, and the configuration script that WinHTTP finds and runs for a
// URL where those settings ask for one.
#include "platform/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/win32_text.h"

namespace platform {

namespace {

// How long WinHTTP may take to resolve, reach and read a configuration
// script's server, each: a participant's launcher must not hang on it.
constexpr int kScriptTimeoutMs = 10000;

struct CloseInternet {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

// A text that WinHTTP allocated for its caller to free.
struct FreeGlobal {
  void operator()(wchar_t* text) const { GlobalFree(text); }
};
using GlobalText = std::unique_ptr<wchar_t, FreeGlobal>;

struct UserSettings {
  bool detect = false;
  std::wstring script;
  bool manual = false;
  std::string proxies;
  std::string bypass;
};

UserSettings user_settings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
    return {};
  const GlobalText script(config.lpszAutoConfigUrl);
  const GlobalText proxy(config.lpszProxy);
  const GlobalText bypass(config.lpszProxyBypass);
  UserSettings settings;
  settings.detect = config.fAutoDetect != FALSE;
  if (script)
    settings.script = script.get();
  settings.manual = proxy && proxy.get()[0] != L'\0';
  settings.proxies = utf8(proxy.get());
  settings.bypass = utf8(bypass.get());
  return settings;
}

// What one process remembers between lookups: the session WinHTTP runs the
// scripts in, and the ways to a script that led nowhere.
struct Lookups {
  std::mutex mutex;
  Internet session;
  bool detection_failed = false;
  std::set<std::wstring> failed_scripts;
};

Lookups& lookups() {
  static Lookups kept;
  return kept;
}

HINTERNET script_session(Lookups& kept) {
  if (!kept.session) {
    kept.session.reset(WinHttpOpen(L"brindellauncher", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (kept.session) {
      WinHttpSetTimeouts(kept.session.get(), kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs,
                         kScriptTimeoutMs);
    }
  }
  return kept.session.get();
}

// Failures that say the script is not to be had, rather than that it
// failed for this one URL.
bool no_script_to_be_had(DWORD error) {
  return error == ERROR_WINHTTP_AUTODETECTION_FAILED ||
         error == ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
}

// The script's answer for `url`; nothing when WinHTTP found or ran none,
// with `unavailable` telling whether it is not to be had at all. A server of
// the script that asks who the participant is gets the Windows logon only
// when it asks, as Microsoft advises, and only where `logon_allowed`: for a
// script the participant's settings name. One found by automatic detection
// comes from whatever network answered the detection, which must never get
// the logon, so its lookup is never repeated with it.
std::optional<SystemProxy> ask_script(HINTERNET session, const std::wstring& url,
                                      WINHTTP_AUTOPROXY_OPTIONS options, bool logon_allowed,
                                      bool& unavailable) {
  WINHTTP_PROXY_INFO info{};
  options.fAutoLogonIfChallenged = FALSE;
  BOOL answered = WinHttpGetProxyForUrl(session, url.c_str(), &options, &info);
  if (!answered && logon_allowed && GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
    options.fAutoLogonIfChallenged = TRUE;
    answered = WinHttpGetProxyForUrl(session, url.c_str(), &options, &info);
  }
  if (!answered) {
    unavailable = no_script_to_be_had(GetLastError());
    return std::nullopt;
  }
  const GlobalText proxy(info.lpszProxy);
  const GlobalText bypass(info.lpszProxyBypass);
  SystemProxy answer;
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY)
    answer.proxies = utf8(proxy.get());
  answer.bypass = utf8(bypass.get());
  return answer;
}

std::optional<SystemProxy> detected(Lookups& kept, HINTERNET session, const std::wstring& url) {
  if (kept.detection_failed)
    return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
  options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  bool unavailable = false;
  std::optional<SystemProxy> answer = ask_script(session, url, options, false, unavailable);
  if (answer)
    answer->from = SystemProxy::From::kDetected;
  kept.detection_failed = unavailable;
  return answer;
}

std::optional<SystemProxy> scripted(Lookups& kept, HINTERNET session, const std::wstring& url,
                                    const std::wstring& script) {
  if (kept.failed_scripts.count(script) != 0)
    return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = script.c_str();
  bool unavailable = false;
  std::optional<SystemProxy> answer = ask_script(session, url, options, true, unavailable);
  if (answer) {
    answer->from = SystemProxy::From::kScript;
    answer->script = utf8(script.c_str());
  }
  if (unavailable)
    kept.failed_scripts.insert(script);
  return answer;
}

std::optional<SystemProxy> from_a_script(const UserSettings& settings, const std::string& url) {
  Lookups& kept = lookups();
  const std::lock_guard<std::mutex> lock(kept.mutex);
  const HINTERNET session = script_session(kept);
  if (session == nullptr)
    return std::nullopt;
  const std::wstring wide_url = wide(url);
  std::optional<SystemProxy> answer;
  if (settings.detect)
    answer = detected(kept, session, wide_url);
  if (!answer && !settings.script.empty())
    answer = scripted(kept, session, wide_url, settings.script);
  return answer;
}

}  // namespace

SystemProxy system_proxy_for(const std::string& url) {
  const UserSettings settings = user_settings();
  if (settings.detect || !settings.script.empty()) {
    if (std::optional<SystemProxy> answer = from_a_script(settings, url))
      return *answer;
  }
  SystemProxy manual;
  if (settings.manual) {
    manual.from = SystemProxy::From::kManual;
    manual.proxies = settings.proxies;
    manual.bypass = settings.bypass;
  }
  return manual;
}

}  // namespace platform
