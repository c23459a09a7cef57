/*
 * Brings one server file into the working folder, trying the source's bases in turn.
 * fetch_current() may settle for the kept copy and otherwise hands over to fetch_fresh(), which
 * looks up the manifest line and calls fetch_listed(), where the work is done. There the listing
 * and the free space are checked before an earlier copy is removed, so a refusal at that point
 * leaves the local file alone.
 */
#include "fetch_step.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "busy_scope.h"
#include "download.h"
#include "download_log_lines.h"
#include "download_resume.h"
#include "download_retries.h"
#include "fixed_names.h"
#include "listed_body.h"
#include "settings.h"
#include "step_progress.h"
#include "support_log.h"
#include "support_log_lines.h"
#include "util/utils.h"

namespace launcher {

namespace {

std::string retry_caption(const char* caption, int retry, int retries,
                          std::chrono::milliseconds pause) {
  // Rounded up, so that a short pause does not read as 0 seconds: 1500 ms gives 2499 / 1000 = 2,
  // and 1 ms gives 1.
  const long long seconds = (pause.count() + 999) / 1000;
  // The first call only measures; the length it returns leaves out the terminator, hence the extra
  // char.
  const int length = std::snprintf(nullptr, 0, kCaptionRetrying, caption, seconds, retry, retries);
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), kCaptionRetrying, caption, seconds, retry, retries);
  return text.data();
}

MakeCheck make_check_for(const Fetch& fetch, const ManifestFile* line) {
  MakeCheck make_check;
  if (line != nullptr)
    make_check = [line] { return std::make_unique<ListedBody>(*line); };
  if (fetch.check) {
    // The factory built so far moves into the new one, which makes a new inner check per call and
    // passes null when there was no line.
    make_check = [listed = std::move(make_check), wrap = fetch.check] {
      return wrap(listed ? listed() : nullptr);
    };
  }
  return make_check;
}

}  // namespace

RetryNotice retry_notice(UserInterface& ui, const char* caption, const RunOptions& options) {
  const int retries = options.retry.retries;
  // The notice holds `ui` and `caption` by reference and pointer, so both must outlive it; without
  // a pause the plain caption returns.
  return [&ui, caption, retries](int retry, std::optional<std::chrono::milliseconds> pause) {
    ui.retitle_busy(pause ? retry_caption(caption, retry, retries, *pause).c_str() : caption);
  };
}

StepResult fetch_fresh(UserInterface& ui, const FileSource& source, const Fetch& fetch,
                       const RunOptions& options) {
  return fetch_listed(ui, source, fetch, listed_line(source, fetch.server_name), options);
}

StepResult fetch_current(UserInterface& ui, const FileSource& source, const Fetch& fetch,
                         const RunOptions& options) {
  // verifies() has to be asked here: kept_copy_matches() is true for a source that verifies
  // nothing, and any old copy would then pass as current.
  if (source.verifies() && file_exists(fetch.local_name) &&
      kept_copy_matches(source, fetch.server_name, fetch.local_name)) {
    support_log(kept_copy_current_line(fetch.local_name, fetch.server_name));
    return {true, std::nullopt};
  }
  return fetch_fresh(ui, source, fetch, options);
}

StepResult fetch_listed(UserInterface& ui, const FileSource& source, const Fetch& fetch,
                        const ManifestFile* line, const RunOptions& options) {
  // Going on with a null line would download the file with no check made from the manifest.
  if (source.verifies() && line == nullptr) {
    support_log(skipped_download_line(server_file_url(source.base_url, fetch.server_name),
                                      "not listed in the manifest"));
    return {};
  }
  if (line != nullptr) {
    // A part kept from an earlier run is already on the volume.
    const std::uint64_t kept = std::min(kept_part_bytes(fetch.local_name), line->size);
    // Of 1000 listed bytes with 400 kept, 600 must fit; a kept part of 1200 is capped at 1000, so
    // the unsigned difference is 0 and cannot wrap.
    if (std::optional<DiskShortage> shortage =
            check_free_space(".", line->size - kept, options.free_space)) {
      support_log(skipped_download_line(server_file_url(source.base_url, fetch.server_name),
                                        shortage_message(*shortage)));
      return {false, shortage};
    }
  }
  if (fetch.earlier == EarlierCopy::kRemove)
    std::remove(fetch.local_name);
  const auto began = std::chrono::steady_clock::now();
  DownloadAttempt fetched;
  {
    // Made before `progress`, so it goes after it: the count ends first, then the indicator stops,
    // both before the result is returned.
    std::optional<BusyScope> busy;
    if (fetch.caption != nullptr)
      busy.emplace(ui, fetch.caption);
    const ProgressScope progress(ProgressUnit::kBytes, line != nullptr ? line->size : 0);
    const RetryNotice tell_user =
        fetch.caption != nullptr ? retry_notice(ui, fetch.caption, options) : RetryNotice();
    // Each base in turn, until one serves the file; one that does not is
    // passed over for the rest of the run, unless it is the last.
    // A small file, shown by no indicator, may not hold the run for long,
    // however slowly a server sends it: all its attempts, on every base,
    // end within the deadline.
    RetryPacer::Deadline deadline;
    if (fetch.caption == nullptr)
      deadline = began + options.timeouts.small_file_deadline;
    // A list of its own, which pass_over() does not change while the loop runs.
    const std::vector<std::string> bases = bases_for(source, fetch.server_name);
    for (std::size_t i = 0; i < bases.size(); ++i) {
      const std::string url = server_file_url(bases[i], fetch.server_name);
      fetched = fetch_retrying(url.c_str(), fetch.local_name, make_check_for(fetch, line), options,
                               tell_user, deadline);
      support_log(download_line(url, fetched, since(began), line != nullptr));
      // A shortage ends the loop because another server cannot free the disk. The last base is
      // left in use, so later fetches still have one to ask.
      if (fetched.result == DownloadResult::kStored || fetched.shortage || i + 1 == bases.size())
        break;
      // Under kRemove the failed base's leftovers go too, as the test of `counts` below could take
      // them for the next base's file.
      pass_over(source, bases[i], fetched.failure);
      if (fetch.earlier == EarlierCopy::kRemove)
        std::remove(fetch.local_name);
    }
  }
  if (fetched.shortage)
    return {false, fetched.shortage};
  const bool stored = fetched.result == DownloadResult::kStored;
  const bool counts = stored || (fetch.earlier == EarlierCopy::kRemove && !source.verifies());
  // The status is that of the last base tried: 500 from the first and 404 from the second still
  // gives absent.
  const bool absent = !stored && (fetched.status == 404 || fetched.status == 410);
  return {counts && file_exists(fetch.local_name), std::nullopt, fetched.refused, absent};
}

}  // namespace launcher
