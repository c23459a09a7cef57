/*
 * Returns the number kept in a small file, or draws, stores and logs a new one; no copy stays in
 * memory, so each call reads the file again.
 */
#include "installation_group.h"

#include <sodium.h>

#include <fstream>
#include <sstream>
#include <string>

#include "decimal_text.h"
#include "durable_file.h"
#include "fixed_names.h"
#include "sodium_ready.h"
#include "support_log.h"
#include "support_log_lines.h"

namespace launcher {

namespace {

// The kept file's text; nothing when it is missing or larger than a group
// could be written as.
std::optional<std::string> kept_text() {
  std::ifstream in(kInstallationGroupName, std::ios::binary);
  if (!in)
    return std::nullopt;
  // Of a longer file only eight bytes arrive, so nine digits lose their line feed and fail to
  // parse.
  std::string text(8, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // For "42\n" this leaves 3 bytes; the zero padding would otherwise hide the line feed.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

unsigned drawn_group() {
  sodium_ready();
  return randombytes_uniform(kInstallationGroups);
}

}  // namespace

std::optional<unsigned> parse_installation_group(std::string_view text) {
  // Emptiness is tested first because back() on an empty view is undefined.
  if (text.empty() || text.back() != '\n')
    return std::nullopt;
  text.remove_suffix(1);
  const std::optional<std::uint64_t> group = parse_decimal(text, kInstallationGroups - 1);
  if (!group)
    return std::nullopt;
  return static_cast<unsigned>(*group);
}

unsigned installation_group() {
  const std::optional<std::string> text = kept_text();
  if (text) {
    if (const std::optional<unsigned> group = parse_installation_group(*text))
      return *group;
  }
  const unsigned group = drawn_group();
  const bool kept = replace_durably(kInstallationGroupName, std::to_string(group) + "\n");
  // An empty file counts as damaged: its text is present, though empty.
  std::string why = text ? "the kept one was damaged" : "none was kept";
  if (!kept)
    why += "; it could not be kept, so it serves this run only";
  support_log(group_drawn_line(group, why));
  return group;
}

}  // namespace launcher
