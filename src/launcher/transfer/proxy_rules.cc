/*
 * Splits Windows-style proxy and bypass lists into entries and judges them for one URL, keeping no
 * state between calls. Both public functions cut their list with entries_of(). proxy_for_scheme()
 * first picks an entry by its name, and only then do proxy_url() and host_and_port() check it and
 * rebuild it. is_bypassed() puts both sides in lower case before comparing, since matches() is
 * case-sensitive. from_settings() in proxy_choice.cc asks is_bypassed() first and looks for a
 * proxy only when the host is not passed by.
 */
#include "proxy_rules.h"

#include <cctype>
#include <string>
#include <vector>

namespace launcher {

namespace {

constexpr char kSeparators[] = "; \t\r\n";

// Runs of separators count as one, so "a;; b" gives "a" and "b", and an empty or blank list gives
// no entries.
std::vector<std::string> entries_of(const std::string& list) {
  std::vector<std::string> entries;
  std::string::size_type start = list.find_first_not_of(kSeparators);
  while (start != std::string::npos) {
    const std::string::size_type end = list.find_first_of(kSeparators, start);
    // For the last entry `end` is npos; substr() then stops at the end of the list.
    entries.push_back(list.substr(start, end - start));
    start = end == std::string::npos ? end : list.find_first_not_of(kSeparators, end);
  }
  return entries;
}

std::string lower(std::string text) {
  // std::tolower() is undefined for negative values, which a plain char above 127 may be, hence
  // the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A port number, 1 to 65535, in plain decimals.
bool is_port(const std::string& text) {
  // The limit of five digits keeps the number within a long, so std::stol() cannot throw.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long port = std::stol(text);
  return port > 0 && port <= 65535;
}

// A host as a URL writes it: a name or an IPv4 address of the characters
// that names use, or an IPv6 address in brackets.
bool is_plain_host(const std::string& host) {
  // The first character outside the address set must be the closing bracket itself: index 4 in
  // "[::1]".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  return !host.empty() && host.find_first_not_of(
                              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                              "0123456789.-_") == std::string::npos;
}

// "HOST[:PORT]" as libcurl takes it, with `default_port` where none is
// named; nothing for anything else.
std::optional<std::string> host_and_port(const std::string& text, const char* default_port) {
  const bool bracketed = text.rfind('[', 0) == 0;
  if (bracketed && text.find(']') == std::string::npos)
    return std::nullopt;
  // Without brackets the host ends at the first colon, so "user:pw@proxy:80" leaves "pw@proxy:80"
  // as its port and is refused, as is a bare IPv6 address.
  const std::string::size_type end_of_host = bracketed ? text.find(']') + 1 : text.find(':');
  const std::string host = text.substr(0, end_of_host);
  std::string port = default_port;
  if (end_of_host != std::string::npos && end_of_host < text.size()) {
    if (text[end_of_host] != ':')
      return std::nullopt;
    port = text.substr(end_of_host + 1);
  }
  if (!is_plain_host(host) || !is_port(port))
    return std::nullopt;
  return host + ":" + port;
}

// One entry of a proxy list as libcurl takes it.
std::optional<std::string> proxy_url(const std::string& entry, bool socks) {
  std::string rest = entry;
  std::string scheme = socks ? "socks4" : "http";
  const std::string::size_type marker = rest.find("://");
  if (marker != std::string::npos) {
    scheme = lower(rest.substr(0, marker));
    rest = rest.substr(marker + 3);
    if (!rest.empty() && rest.back() == '/')
      rest.pop_back();
  }
  const bool socks_scheme = scheme.rfind("socks", 0) == 0;
  if (scheme != "http" && scheme != "https" && !socks_scheme)
    return std::nullopt;
  const char* default_port = socks_scheme ? "1080" : scheme == "https" ? "443" : "80";
  const std::optional<std::string> place = host_and_port(rest, default_port);
  if (!place)
    return std::nullopt;
  return scheme + "://" + *place;
}

// "*" for any run of characters; both in lower case.
bool matches(const std::string& pattern, const std::string& text) {
  // `star` and `resume` remember the last "*" and where its run ends. On a mismatch that run grows
  // by one character and matching restarts behind the star: "*.b" on "a.a.b" fails at the second
  // "a", then succeeds from the second dot.
  std::string::size_type p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool is_loopback(const std::string& host) {
  // The digits-and-dots test keeps a name such as "127.example.com" from counting as loopback.
  return host == "localhost" || host == "[::1]" ||
         (host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos);
}

// One bypass entry: "[SCHEME://]PATTERN[:PORT]".
bool entry_matches(std::string entry, const std::string& scheme, const std::string& host,
                   long port) {
  const std::string::size_type marker = entry.find("://");
  if (marker != std::string::npos) {
    if (!matches(entry.substr(0, marker), scheme))
      return false;
    entry = entry.substr(marker + 3);
  }
  // The port's colon follows a bracketed address, or is the only one: a
  // bare IPv6 address has several and no port.
  const std::string::size_type closing = entry.find(']');
  const std::string::size_type colon = entry.find(':', closing == std::string::npos ? 0 : closing);
  if (colon != std::string::npos &&
      (closing != std::string::npos || entry.find(':', colon + 1) == std::string::npos)) {
    // The port is compared as text, so a pattern such as "80*" matches 80 and 8080.
    if (!matches(entry.substr(colon + 1), std::to_string(port)))
      return false;
    entry = entry.substr(0, colon);
  }
  return matches(entry, host);
}

}  // namespace

std::optional<std::string> proxy_for_scheme(const std::string& proxies, const std::string& scheme) {
  std::optional<std::string> named, unnamed, socks;
  for (const std::string& entry : entries_of(proxies)) {
    const std::string::size_type equals = entry.find('=');
    if (equals == std::string::npos) {
      if (!unnamed)
        unnamed = entry;
      continue;
    }
    const std::string name = lower(entry.substr(0, equals));
    if (name == lower(scheme) && !named)
      named = entry.substr(equals + 1);
    else if (name == "socks" && !socks)
      socks = entry.substr(equals + 1);
  }
  // The pick is final: if it cannot be read, the result is nothing, and no later entry is tried.
  if (named)
    return proxy_url(*named, false);
  if (unnamed)
    return proxy_url(*unnamed, false);
  if (socks)
    return proxy_url(*socks, true);
  return std::nullopt;
}

bool is_bypassed(const std::string& bypass, const std::string& scheme, const std::string& host,
                 long port) {
  const std::string wanted_scheme = lower(scheme);
  const std::string wanted_host = lower(host);
  // Kept apart from `listed` so that "<-loopback>" works anywhere in the list and withdraws only
  // the automatic pass; an entry that names the host still counts.
  bool loopback_passes = is_loopback(wanted_host);
  bool listed = false;
  for (const std::string& entry : entries_of(lower(bypass))) {
    if (entry == "<-loopback>")
      loopback_passes = false;
    else if (entry == "<local>")
      listed =
          listed || (wanted_host.find('.') == std::string::npos && wanted_host.rfind('[', 0) != 0);
    else
      listed = listed || entry_matches(entry, wanted_scheme, wanted_host, port);
  }
  return listed || loopback_passes;
}

}  // namespace launcher
