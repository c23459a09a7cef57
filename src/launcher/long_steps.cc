#include "long_steps.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "body_checks.h"
#include "busy_scope.h"
#include "constants.h"
#include "download.h"
#include "download_retries.h"
#include "extract_archive.h"
#include "settings.h"
#include "util/utils.h"

namespace launcher {

bool fetch_fresh(UserInterface& ui, const FileSource& source, const Fetch& fetch) {
  const ManifestFile* line = listed_line(source, fetch.server_name);
  if (source.verifies() && line == nullptr) {
    std::fprintf(stderr, "ERROR: %s is not listed in the manifest; it is not downloaded\n",
                 fetch.server_name);
    return false;
  }
  if (fetch.earlier == EarlierCopy::kRemove)
    std::remove(fetch.local_name);
  const std::string url = server_file_url(source.base_url, fetch.server_name);
  bool fetched = false;
  {
    std::optional<BusyScope> busy;
    if (fetch.caption != nullptr)
      busy.emplace(ui, fetch.caption);
    MakeCheck make_check;
    if (line != nullptr)
      make_check = [line] { return std::make_unique<ListedBody>(*line); };
    fetched = fetch_retrying(url.c_str(), fetch.local_name, make_check) == DownloadResult::kStored;
  }
  const bool counts = fetched || (fetch.earlier == EarlierCopy::kRemove && !source.verifies());
  return counts && file_exists(fetch.local_name);
}

bool unpack(UserInterface& ui, const char* archive_path) {
  const BusyScope busy(ui, kCaptionExtracting);
  return extract_archive(archive_path);
}

}  // namespace launcher
