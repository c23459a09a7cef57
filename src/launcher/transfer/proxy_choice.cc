#include "proxy_choice.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "proxy_rules.h"
#include "support_log_lines.h"
#include "url_parts.h"

namespace launcher {

namespace {

struct Place {
  std::string scheme;
  std::string host;
  long port = 0;
};

std::optional<Place> place_of(const std::string& url) {
  const std::optional<UrlParts> parts = url_parts(url);
  if (!parts)
    return std::nullopt;
  const std::optional<std::string> scheme = url_part(*parts, CURLUPART_SCHEME);
  const std::optional<std::string> host = url_part(*parts, CURLUPART_HOST);
  const std::optional<std::string> port = url_part(*parts, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port)
    return std::nullopt;
  return Place{*scheme, *host, std::strtol(port->c_str(), nullptr, 10)};
}

// An address without the name and password it may carry, and without its
// path but where `with_path`; never with a query.
std::string shown(const std::string& proxy, bool with_path = false) {
  const std::optional<UrlParts> parts =
      url_parts(proxy, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  const std::optional<std::string> scheme =
      parts ? url_part(*parts, CURLUPART_SCHEME) : std::nullopt;
  const std::optional<std::string> host = parts ? url_part(*parts, CURLUPART_HOST) : std::nullopt;
  if (!scheme || !host)
    return "(not an address)";
  const std::optional<std::string> port = url_part(*parts, CURLUPART_PORT);
  const std::optional<std::string> path = url_part(*parts, CURLUPART_PATH);
  return *scheme + "://" + *host + (port ? ":" + *port : "") +
         (with_path && path && *path != "/" ? *path : "");
}

// Whether the address holds a name to log on with, which libcurl then
// offers by Basic.
bool holds_a_name(const std::string& proxy) {
  const std::optional<UrlParts> parts =
      url_parts(proxy, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  const std::optional<std::string> user = parts ? url_part(*parts, CURLUPART_USER) : std::nullopt;
  return user && !user->empty();
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

struct Variable {
  std::string name;
  std::string value;
};

// The first set variable of `names`, as libcurl looks them up.
std::optional<Variable> first_set(std::initializer_list<std::string> names) {
  for (const std::string& name : names) {
    const char* value = std::getenv(name.c_str());
    if (value != nullptr && value[0] != '\0')
      return Variable{name, value};
  }
  return std::nullopt;
}

std::optional<Variable> environment_proxy(const std::string& scheme) {
  const std::string own = scheme + "_proxy";
  if (scheme == "http")  // HTTP_PROXY is not read: a CGI server sets it from a request
    return first_set({own, "all_proxy", "ALL_PROXY"});
  return first_set({own, upper(own), "all_proxy", "ALL_PROXY"});
}

// What libcurl still does with a proxy of ours, where it is told to.
std::string no_proxy_note() {
  const std::optional<Variable> no_proxy = first_set({"no_proxy", "NO_PROXY"});
  if (!no_proxy)
    return {};
  return "; hosts in " + no_proxy->name + " " + quoted(no_proxy->value) + " go directly";
}

std::string source_of(const platform::SystemProxy& settings) {
  switch (settings.from) {
    case platform::SystemProxy::From::kManual:
      return "the system's proxy setting";
    case platform::SystemProxy::From::kScript:
      return "the configuration script " + quoted(shown(settings.script, true));
    case platform::SystemProxy::From::kDetected:
      return "the configuration script found by automatic detection";
    case platform::SystemProxy::From::kNothing:
      break;
  }
  return "no setting";
}

// The logon a proxy of the settings is offered, and its words in the log.
ProxyLogon logon_for(const platform::SystemProxy& settings) {
  return settings.from == platform::SystemProxy::From::kDetected ? ProxyLogon::kBasic
                                                                 : ProxyLogon::kSystem;
}

std::string logon_words(ProxyLogon logon) {
  return logon == ProxyLogon::kSystem
             ? ", logon: the participant's Windows logon by Negotiate or NTLM, if it asks"
             : ", logon: none";
}

ProxyChoice directly(const std::string& url, const std::string& why) {
  ProxyChoice choice;
  choice.line = "no proxy for " + quoted(url) + ": " + why + no_proxy_note();
  return choice;
}

ProxyChoice from_settings(const std::string& url, const Place& place,
                          const platform::SystemProxy& settings) {
  const std::string source = source_of(settings);
  if (settings.proxies.empty())
    return directly(url, source + " says to connect directly");
  // A script has judged this very URL, loopback hosts too: only the manual
  // setting passes them by unasked.
  const std::string bypass = settings.from == platform::SystemProxy::From::kManual
                                 ? settings.bypass
                                 : settings.bypass + ";<-loopback>";
  if (is_bypassed(bypass, place.scheme, place.host, place.port))
    return directly(url, "its host is on the bypass list of " + source);
  const std::optional<std::string> proxy = proxy_for_scheme(settings.proxies, place.scheme);
  // The list itself is not shown: an entry it could not read may hold a
  // password.
  if (!proxy)
    return directly(url, source + " names no usable proxy for " + place.scheme);
  const ProxyLogon logon = logon_for(settings);
  return {*proxy,
          "proxy for " + quoted(url) + ": " + quoted(*proxy) + ", from " + source +
              logon_words(logon) + no_proxy_note(),
          logon,
          {}};
}

}  // namespace

ProxyChoice choose_proxy(const std::string& url, const SystemProxyQuery& query) {
  const std::optional<Place> place = place_of(url);
  if (!place)
    return {};
  if (const std::optional<Variable> variable = environment_proxy(place->scheme)) {
    const std::string logon = holds_a_name(variable->value)
                                  ? ", logon: Basic with the name and password in its address"
                                  : logon_words(ProxyLogon::kBasic);
    return {{},
            "proxy for " + quoted(url) + ": " + quoted(shown(variable->value)) +
                ", from the environment variable " + variable->name + logon + no_proxy_note(),
            ProxyLogon::kBasic,
            variable->value};
  }
  const platform::SystemProxy settings = query ? query(url) : platform::SystemProxy{};
  if (settings.from == platform::SystemProxy::From::kNothing)
    return {};
  return from_settings(url, *place, settings);
}

bool use_proxy(CURL* transfer, const ProxyChoice& choice) {
  if (!choice.proxy.empty() &&
      curl_easy_setopt(transfer, CURLOPT_PROXY, choice.proxy.c_str()) != CURLE_OK)
    return false;
  // Basic is libcurl's default, said here as the choice: it sends the name
  // and password it read from the environment's address, and nothing
  // where that holds none.
  if (choice.logon == ProxyLogon::kBasic)
    return curl_easy_setopt(transfer, CURLOPT_PROXYAUTH, CURLAUTH_BASIC) == CURLE_OK;
  // An empty name and password stand for the logged-on user: libcurl then
  // takes the participant's own logon from SSPI, and only once the proxy
  // asks for one of these schemes.
  return curl_easy_setopt(transfer, CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM) ==
             CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_PROXYUSERPWD, ":") == CURLE_OK;
}

std::string without_secrets(const ProxyChoice& choice, std::string text) {
  if (choice.written.empty())
    return text;
  const std::string shown_address = shown(choice.written);
  for (std::string::size_type at = text.find(choice.written); at != std::string::npos;
       at = text.find(choice.written, at + shown_address.size()))
    text.replace(at, choice.written.size(), shown_address);
  return text;
}

}  // namespace launcher
