/*
 * Reads and writes the body of a manifest, the text before its signature line. Parsing cuts the
 * body into lines, takes format, serial and expiry from fixed places, then an optional rollout
 * line, then files to the end. The line parsers return nothing on a fault, and
 * parse_manifest_body() turns that into a 1-based line number. The lines are views into the
 * caller's text, while names and versions are copied into the result, which may outlive it.
 */
#include "manifest.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "decimal_text.h"
#include "utc_time_text.h"

namespace launcher {
namespace {

constexpr std::size_t kMaxNameLength = 128;
constexpr std::uint64_t kMaxFileSize = std::numeric_limits<std::int64_t>::max();

constexpr std::string_view kSerialWord = "serial";
constexpr std::string_view kExpiresWord = "expires";
constexpr std::string_view kFileWord = "file";
constexpr std::string_view kRolloutWord = "rollout";

// The line's fields; empty when the line holds anything but printable ASCII
// separated by single spaces, or not exactly `count` fields.
std::vector<std::string_view> fields(std::string_view line, std::size_t count) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The index runs one past the end so that the last field closes like the others. An empty field,
  // from a leading, trailing or doubled space or an empty line, refuses the whole line. Bytes from
  // 0x80 up fail one of the two bounds below whether char is signed or not.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      if (i == start) {
        return {};
      }
      parts.push_back(line.substr(start, i - start));
      start = i + 1;
    } else if (line[i] < '!' || line[i] > '~') {
      return {};
    }
  }
  if (parts.size() != count) {
    return {};
  }
  return parts;
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '.' || name[0] == '-') {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

std::optional<std::uint64_t> parse_serial_line(std::string_view line) {
  const auto parts = fields(line, 2);
  if (parts.empty() || parts[0] != kSerialWord) {
    return std::nullopt;
  }
  return parse_decimal(parts[1], std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::int64_t> parse_expires_line(std::string_view line) {
  const auto parts = fields(line, 2);
  if (parts.empty() || parts[0] != kExpiresWord) {
    return std::nullopt;
  }
  return parse_utc_time(parts[1]);
}

// "rollout <share> <version>"; the version may hold single spaces, so it is
// the rest of the line.
std::optional<Rollout> parse_rollout_line(std::string_view line) {
  const std::string prefix = std::string(kRolloutWord) + " ";
  if (line.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  line.remove_prefix(prefix.size());
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    return std::nullopt;
  }
  // The largest share taken is 99, as a full rollout has no line. "rollout 25 1.0 beta" gives
  // share 25 and version "1.0 beta".
  const auto share = parse_decimal(line.substr(0, space), kFullRollout - 1);
  const std::string_view version = line.substr(space + 1);
  if (!share || !valid_replaced_version(version)) {
    return std::nullopt;
  }
  return Rollout{static_cast<unsigned>(*share), std::string(version)};
}

std::optional<ManifestFile> parse_file_line(std::string_view line) {
  const auto parts = fields(line, 4);
  if (parts.empty() || parts[0] != kFileWord || !valid_name(parts[1])) {
    return std::nullopt;
  }
  const auto size = parse_decimal(parts[2], kMaxFileSize);
  const auto hash = parse_file_hash(parts[3]);
  if (!size || !hash) {
    return std::nullopt;
  }
  return ManifestFile{std::string(parts[1]), *size, *hash};
}

// Splits `body` into lines without their line feeds; false when it does not
// end with one.
bool split_lines(std::string_view body, std::vector<std::string_view>& lines) {
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    if (end == std::string_view::npos) {
      return false;
    }
    lines.push_back(body.substr(0, end));
    body.remove_prefix(end + 1);
  }
  return true;
}

ManifestParse refuse(std::size_t line) {
  ManifestParse result;
  result.error = ManifestError::kMalformed;
  result.line = line;
  return result;
}

}  // namespace

bool valid_replaced_version(std::string_view version) {
  if (version.empty() || version.size() > kMaxReplacedVersionLength || version.front() == ' ' ||
      version.back() == ' ' || version.find("  ") != std::string_view::npos) {
    return false;
  }
  return std::all_of(version.begin(), version.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

ManifestParse parse_manifest_body(std::string_view body) {
  std::vector<std::string_view> lines;
  if (!split_lines(body, lines)) {
    return refuse(lines.size() + 1);
  }
  // Format, serial, expiry and at least one file.
  if (lines.size() < 4) {
    return refuse(lines.size() + 1);
  }
  if (lines[0] != kManifestFormatLine) {
    return refuse(1);
  }
  ManifestParse result;
  const auto serial = parse_serial_line(lines[1]);
  if (!serial) {
    return refuse(2);
  }
  const auto expires = parse_expires_line(lines[2]);
  if (!expires) {
    return refuse(3);
  }
  result.manifest.serial = *serial;
  result.manifest.expires = *expires;
  std::size_t first_file = 3;
  // A fourth line with this prefix must be a rollout; a malformed one is refused here and not
  // tried as a file line.
  if (lines[3].substr(0, kRolloutWord.size() + 1) == std::string(kRolloutWord) + " ") {
    result.manifest.rollout = parse_rollout_line(lines[3]);
    if (!result.manifest.rollout) {
      return refuse(4);
    }
    // The rollout took the fourth line, so a file needs at least a fifth.
    if (lines.size() < 5) {
      return refuse(lines.size() + 1);
    }
    first_file = 4;
  }
  std::set<std::string> names;
  for (std::size_t i = first_file; i < lines.size(); ++i) {
    auto file = parse_file_line(lines[i]);
    // The set is reached only with a parsed file, and it copies the name before the entry is moved
    // out below. A repeated name is refused at its second line.
    if (!file || !names.insert(file->name).second) {
      return refuse(i + 1);
    }
    result.manifest.files.push_back(std::move(*file));
  }
  return result;
}

std::string format_manifest_body(const Manifest& manifest) {
  std::string body = std::string(kManifestFormatLine) + "\n";
  body += std::string(kSerialWord) + " " + std::to_string(manifest.serial) + "\n";
  body += std::string(kExpiresWord) + " " + format_utc_time(manifest.expires) + "\n";
  // A full rollout is written by leaving `rollout` unset; a share of 100 here would give a line
  // the parser refuses.
  if (manifest.rollout) {
    body += std::string(kRolloutWord) + " " + std::to_string(manifest.rollout->share) + " " +
            manifest.rollout->replaces + "\n";
  }
  for (const ManifestFile& file : manifest.files) {
    body += std::string(kFileWord) + " " + file.name + " " + std::to_string(file.size) + " " +
            file_hash_hex(file.hash) + "\n";
  }
  return body;
}

// The pointer is into `manifest.files`, so it lasts only while the manifest lives and that vector
// is not changed.
const ManifestFile* find_manifest_file(const Manifest& manifest, std::string_view name) {
  for (const ManifestFile& file : manifest.files) {
    if (file.name == name) {
      return &file;
    }
  }
  return nullptr;
}

}  // namespace launcher
