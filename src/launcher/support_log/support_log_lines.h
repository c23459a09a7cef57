// The lines of the support log (support_log.h), each a sentence that support
// can read without the sources.
//
// Contract: every function returns one line without a line feed; any text
// that comes from outside (a message, a reason, an address) is quoted with
// quoted(), which writes a backslash, a double quote and every control
// character (a line feed, a tab, ...) as a backslash escape, so a line never
// breaks and can be read back exactly. Durations are in seconds with three
// decimals, sizes in bytes. A run begins with run_started_line() and ends with
// run_ended_line(); everything in between belongs to that run.
#ifndef BRINDEL_LAUNCHER_SUPPORT_LOG_LINES_H_
#define BRINDEL_LAUNCHER_SUPPORT_LOG_LINES_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace launcher {

std::string quoted(const std::string& text);

// A duration as the lines give it: "12.345 s".
std::string seconds(std::chrono::milliseconds took);

// The time from `began` to now, as the lines' durations take it.
inline std::chrono::milliseconds since(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               began);
}

// `started` as "YYYY-MM-DDTHH:MM:SSZ"; `verifies` when the launcher holds its
// downloads to a signed manifest.
std::string run_started_line(const std::string& started, int launcher_version,
                             const std::string& server, bool verifies);
std::string run_ended_line(int exit_code);

// A step that was not taken, and why.
std::string skipped_download_line(const std::string& url, const std::string& why);

std::string manifest_accepted_line(const std::string& url, std::uint64_t serial,
                                   const std::string& expires);
std::string manifest_refused_line(const std::string& url, const std::string& why);
// An accepted manifest that could not replace the kept one, which a later
// run compares serials with.
std::string manifest_not_kept_line(const std::string& kept_path, const std::string& why);
// The kept manifest does not verify under a key this launcher trusts, so its
// serial does not count.
std::string kept_manifest_ignored_line(const std::string& kept_path, const std::string& why);

// A file kept from an earlier run that is not the one the manifest lists
// for the server file it stands for.
std::string kept_copy_refused_line(const std::string& local_path, const std::string& server_name);
// A kept file that has its line in the accepted manifest: the server's
// current file, so it was not fetched again.
std::string kept_copy_current_line(const std::string& local_path, const std::string& server_name);

// An unpacking: whether it was whole, the archive's entries and unpacked
// bytes as far as they are known.
std::string unpacked_line(const std::string& archive, bool whole,
                          std::optional<std::uint64_t> entries, std::optional<std::uint64_t> bytes,
                          std::chrono::milliseconds took);

// The archive staged while it downloaded could not be installed from that
// staging, so it is unpacked from the complete file.
std::string stream_dropped_line(const std::string& archive);

// The package index could not be taken (malformed, too large, not the file
// the manifest lists), and why.
std::string index_refused_line(const std::string& index, const std::string& why);
// The server has no package index, and the launcher verifies nothing: the
// package is held to its own central directory.
std::string no_index_line(const std::string& index);
// The package archive held an entry that is not what its index says.
std::string archive_differs_line(const std::string& archive, const std::string& what);
// A copy of the server's folder taken out for the rest of the run, and why.
// A group drawn for this installation, and why the earlier one did not count.
std::string group_drawn_line(unsigned group, const std::string& why);
// The package held back: the installed version is the one a rollout
// replaces, and the installation's group lies outside its share.
std::string rollout_held_back_line(const std::string& installed, const std::string& newer,
                                   unsigned group, unsigned share);
// The server that the installation's group chose for the package archive.
std::string archive_server_line(const std::string& base, unsigned group, std::size_t servers);
std::string base_passed_over_line(const std::string& base, const std::string& why);
// An update by ranges: how many of the index's entries and of the archive's
// bytes it asked for (patches included), how many entries of them came by
// patch and how many bytes those saved against their stored bytes, and what
// became of it.
struct RangeTally {
  std::size_t entries = 0;
  std::size_t of_entries = 0;
  std::uint64_t bytes = 0;
  std::uint64_t of_bytes = 0;
  std::size_t patched = 0;
  std::uint64_t saved = 0;
};
std::string range_update_line(const std::string& archive, const RangeTally& tally, bool installed,
                              std::chrono::milliseconds took);
// A patch that was not used, and why; its entry comes by its range.
std::string patch_refused_line(const std::string& why);
// The update takes the whole archive after all, and why.
std::string range_fallback_line(const std::string& archive, const std::string& why);
// One request for a range that failed, and why.
std::string range_failed_line(const std::string& archive, std::uint64_t first, std::uint64_t last,
                              const std::string& why);
// An item that no package index lists (the client's own) is in the way of
// an entry of the other kind, so nothing was installed.
std::string item_in_the_way_line(const std::string& path);
// Another program held the file at `path` open, so it could not be replaced
// or moved and the installation stopped there.
std::string item_in_use_line(const std::string& path, bool archive_kept);
// A file the new package no longer has was left in place, as it no longer
// holds what the package put there (the participant or the client changed
// it).
std::string dropped_file_kept_line(const std::string& path);

std::string message_line(const std::string& text);
std::string question_line(const std::string& text, bool answer);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SUPPORT_LOG_LINES_H_
