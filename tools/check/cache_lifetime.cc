#include "cache_lifetime.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "decimal_text.h"

namespace check {
namespace {

// Heuristic freshness: this fraction of the time since the last change.
constexpr std::int64_t kHeuristicDivisor = 10;

struct Directive {
  std::string name;  // lower case
  std::string value;
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits a header value at its commas and skips empty items: `Max-Age="600", , no-cache` gives
// {max-age, 600} and {no-cache, empty}.
std::vector<Directive> directives(std::string_view text) {
  std::vector<Directive> out;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = trimmed(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty())
      continue;
    const std::size_t equals = item.find('=');
    Directive directive;
    // Without an equals sign `equals` is npos, and substr then takes the whole item as the name.
    // The cast is needed because tolower() is undefined for negative char values.
    for (const char c : trimmed(item.substr(0, equals)))
      directive.name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (equals != std::string_view::npos) {
      std::string_view value = trimmed(item.substr(equals + 1));
      // The size check keeps a single quote mark from counting as both the opening and the closing
      // one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      directive.value = std::string(value);
    }
    out.push_back(std::move(directive));
  }
  return out;
}

// The pointer leads into `list` and is valid only while that vector lives. Of repeated directives
// the first wins.
const Directive* find(const std::vector<Directive>& list, std::string_view name) {
  const auto found = std::find_if(
      list.begin(), list.end(), [&](const Directive& directive) { return directive.name == name; });
  return found == list.end() ? nullptr : &*found;
}

std::optional<std::int64_t> http_date(const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  const time_t when = curl_getdate(text->c_str(), nullptr);
  // curl_getdate() returns -1 for text it cannot read; 0, the epoch itself, remains a valid date.
  if (when < 0)
    return std::nullopt;
  return static_cast<std::int64_t>(when);
}

}  // namespace

CacheLifetime cache_lifetime(const CacheHeaders& headers, std::int64_t now) {
  const std::vector<Directive> list = directives(headers.cache_control.value_or(""));
  const std::string control = "Cache-Control: " + headers.cache_control.value_or("");
  // These are checked before the ages, so "no-cache, max-age=600" gives 0.
  for (const char* forbidding : {"no-store", "no-cache", "private"}) {
    if (find(list, forbidding) != nullptr)
      return {0, control};
  }
  // The shared-cache age goes first wherever it stands in the header: "max-age=60, s-maxage=600"
  // gives 600.
  for (const char* age : {"s-maxage", "max-age"}) {
    if (const Directive* directive = find(list, age)) {
      const std::optional<std::uint64_t> seconds =
          launcher::parse_decimal(directive->value, INT64_MAX);
      // A value that is no number makes the answer stale at once.
      return {seconds ? static_cast<std::int64_t>(*seconds) : 0, control};
    }
  }
  // Pragma counts only where Cache-Control says nothing.
  if (!headers.cache_control && headers.pragma &&
      find(directives(*headers.pragma), "no-cache") != nullptr) {
    return {0, "Pragma: " + *headers.pragma};
  }
  // Measuring from the server's own Date keeps a difference between its clock and the local one
  // out of the result; `now` stands in when Date is missing or unreadable.
  const std::int64_t date = http_date(headers.date).value_or(now);
  if (headers.expires) {
    const std::optional<std::int64_t> expires = http_date(headers.expires);
    // Expires 600 seconds after Date gives 600; one that lies before Date gives 0, not a negative
    // lifetime.
    return {expires ? std::max<std::int64_t>(0, *expires - date) : 0,
            "Expires: " + *headers.expires};
  }
  if (const std::optional<std::int64_t> modified = http_date(headers.last_modified)) {
    // A file changed 36000 seconds before Date gets 3600. A change time later than Date is held to
    // 0.
    return {std::max<std::int64_t>(0, date - *modified) / kHeuristicDivisor,
            "Last-Modified: " + *headers.last_modified + " and nothing that forbids caching"};
  }
  return {0, "no header that lets a cache keep it"};
}

}  // namespace check
