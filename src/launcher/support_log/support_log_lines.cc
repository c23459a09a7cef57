#include "support_log_lines.h"

#include <cstdio>

namespace launcher {

// Whole seconds and the remainder are printed apart, without floating point: 12345 ms gives 12 and
// 345, so "12.345 s". The zero padding matters, as 1005 ms would otherwise read "1.5 s" instead of
// "1.005 s". It counts on `took` not being negative, since the remainder would carry a sign of its
// own.
std::string seconds(std::chrono::milliseconds took) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(took.count() / 1000),
                static_cast<long long>(took.count() % 1000));
  return text;
}

namespace {

// Takes an unsigned char so that bytes from 0x80 up compare as large values, not negative ones.
// They pass the test below unchanged, which leaves UTF-8 text readable.
std::string escaped(unsigned char c) {
  switch (c) {
    case '\\':
      return "\\\\";
    case '"':
      return "\\\"";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (c >= 0x20 && c != 0x7f)
    return std::string(1, static_cast<char>(c));
  char text[8];
  // Two digits at all times, so a reader knows where the escape ends even if a hex digit follows:
  // byte 0x1b becomes \x1b. That is four characters and the NUL, within the buffer.
  std::snprintf(text, sizeof text, "\\x%02x", c);
  return text;
}

}  // namespace

// Escaping the backslash itself keeps the result reversible: a line feed becomes \n, while a
// backslash followed by the letter n becomes \\n. Empty text gives a bare pair of quotes.
std::string quoted(const std::string& text) {
  std::string line = "\"";
  for (const char c : text) line += escaped(static_cast<unsigned char>(c));
  return line + "\"";
}

// `started` goes in unquoted, so the caller must pass text that is free of line feeds.
std::string run_started_line(const std::string& started, int launcher_version,
                             const std::string& server, bool verifies) {
  return "run started " + started + ": launcher version " + std::to_string(launcher_version) +
         ", server " + quoted(server) +
         (verifies ? ", downloads held to the signed manifest" : ", downloads not verified");
}

std::string run_ended_line(int exit_code) {
  return "run ended: exit code " + std::to_string(exit_code);
}

std::string skipped_download_line(const std::string& url, const std::string& why) {
  return "download " + quoted(url) + ": not asked for: " + quoted(why);
}

// `expires` is not escaped either, unlike the address before it.
std::string manifest_accepted_line(const std::string& url, std::uint64_t serial,
                                   const std::string& expires) {
  return "manifest " + quoted(url) + ": accepted, serial " + std::to_string(serial) + ", expires " +
         expires;
}

std::string manifest_refused_line(const std::string& url, const std::string& why) {
  return "manifest " + quoted(url) + ": refused: " + quoted(why);
}

std::string manifest_not_kept_line(const std::string& kept_path, const std::string& why) {
  return "manifest not kept as " + quoted(kept_path) + ": " + quoted(why);
}

std::string kept_manifest_ignored_line(const std::string& kept_path, const std::string& why) {
  return "kept manifest " + quoted(kept_path) +
         " ignored, its serial does not count: " + quoted(why);
}

std::string kept_copy_current_line(const std::string& local_path, const std::string& server_name) {
  return "kept file " + quoted(local_path) + ": the file the manifest lists as " +
         quoted(server_name) + ", not fetched again";
}

std::string kept_copy_refused_line(const std::string& local_path, const std::string& server_name) {
  return "kept file " + quoted(local_path) + ": not the file the manifest lists as " +
         quoted(server_name);
}

// A missing count is written as unknown, which keeps it apart from a real 0. For example, "a.zip"
// unpacked whole with 3 entries, no known size and 1500 ms gives: unpacked "a.zip": whole, 3
// entries, size unknown, 1.500 s.
std::string unpacked_line(const std::string& archive, bool whole,
                          std::optional<std::uint64_t> entries, std::optional<std::uint64_t> bytes,
                          std::chrono::milliseconds took) {
  const std::string count = entries ? std::to_string(*entries) + " entries" : "entries unknown";
  const std::string size = bytes ? std::to_string(*bytes) + " bytes" : "size unknown";
  return "unpacked " + quoted(archive) + ": " + (whole ? "whole" : "not whole") + ", " + count +
         ", " + size + ", " + seconds(took);
}

std::string stream_dropped_line(const std::string& archive) {
  return "unpacking " + quoted(archive) +
         " from the complete file: what was unpacked while it downloaded did not hold";
}

std::string index_refused_line(const std::string& index, const std::string& why) {
  return "package index " + quoted(index) + " refused: " + quoted(why);
}

std::string no_index_line(const std::string& index) {
  return "package index " + quoted(index) +
         " not on the server: the package is held to its own central directory";
}

std::string archive_differs_line(const std::string& archive, const std::string& what) {
  return "package archive " + quoted(archive) +
         " refused, it differs from its index: " + quoted(what);
}

std::string group_drawn_line(unsigned group, const std::string& why) {
  return "installation group " + std::to_string(group) + " drawn: " + quoted(why);
}

std::string rollout_held_back_line(const std::string& installed, const std::string& newer,
                                   unsigned group, unsigned share) {
  return "package " + quoted(installed) + " kept: held back by the rollout of " + quoted(newer) +
         " to " + std::to_string(share) + " % of the installations (this one is in group " +
         std::to_string(group) + ")";
}

std::string archive_server_line(const std::string& base, unsigned group, std::size_t servers) {
  return "server for the package archive: " + quoted(base) + ", chosen by installation group " +
         std::to_string(group) + " among " + std::to_string(servers) + " servers";
}

std::string base_passed_over_line(const std::string& base, const std::string& why) {
  return "server " + quoted(base) + " passed over for the rest of the run: " + quoted(why);
}

std::string range_update_line(const std::string& archive, const RangeTally& tally, bool installed,
                              std::chrono::milliseconds took) {
  return std::string(installed ? "updated" : "not updated") + " by range from " + quoted(archive) +
         ": " + std::to_string(tally.entries) + " of " + std::to_string(tally.of_entries) +
         " entries, " + std::to_string(tally.bytes) + " of " + std::to_string(tally.of_bytes) +
         " bytes, " + std::to_string(tally.patched) + " entries by patch saving " +
         std::to_string(tally.saved) + " bytes, in " + seconds(took);
}

std::string patch_refused_line(const std::string& why) {
  return "not patched: " + quoted(why) + "; the entry comes by its range";
}

std::string range_fallback_line(const std::string& archive, const std::string& why) {
  return "downloading the whole of " + quoted(archive) + " rather than ranges: " + quoted(why);
}

std::string range_failed_line(const std::string& archive, std::uint64_t first, std::uint64_t last,
                              const std::string& why) {
  return "range " + std::to_string(first) + "-" + std::to_string(last) + " of " + quoted(archive) +
         " failed: " + quoted(why);
}

std::string item_in_the_way_line(const std::string& path) {
  return "not installed: " + quoted(path) +
         " stands where the package puts an item of the other kind, and no package index lists "
         "it; the archive is kept";
}

// `archive_kept` changes only the ending, which tells support whether the archive is still there
// or the next run has to fetch what is missing.
std::string item_in_use_line(const std::string& path, bool archive_kept) {
  return "not installed: " + quoted(path) +
         " is held open by another program (the client still running, a virus scanner); " +
         (archive_kept ? "the archive is kept" : "the next run fetches what is missing");
}

std::string dropped_file_kept_line(const std::string& path) {
  return "kept: " + quoted(path) +
         " is no longer in the package, but it was changed since it was installed, so it stays";
}

// A message of several lines still takes one log line, its line feeds written as \n.
std::string message_line(const std::string& text) {
  return "message shown: " + quoted(text);
}

std::string question_line(const std::string& text, bool answer) {
  return "question asked: " + quoted(text) + ", answered " + (answer ? "Yes" : "No");
}

}  // namespace launcher
