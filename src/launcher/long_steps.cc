#include "long_steps.h"

#include <cstdio>
#include <optional>

#include "busy_scope.h"
#include "constants.h"
#include "download.h"
#include "extract_archive.h"
#include "settings.h"
#include "util/utils.h"

namespace launcher {

bool fetch_fresh(UserInterface& ui, const std::string& base_url, const Fetch& fetch) {
  if (fetch.earlier == EarlierCopy::kRemove)
    std::remove(fetch.local_name);
  const std::string url = server_file_url(base_url, fetch.server_name);
  bool fetched = false;
  {
    std::optional<BusyScope> busy;
    if (fetch.caption != nullptr)
      busy.emplace(ui, fetch.caption);
    fetched = download_file(url.c_str(), fetch.local_name);
  }
  const bool counts = fetched || fetch.earlier == EarlierCopy::kRemove;
  return counts && file_exists(fetch.local_name);
}

bool unpack(UserInterface& ui, const char* archive_path) {
  const BusyScope busy(ui, kCaptionExtracting);
  return extract_archive(archive_path);
}

}  // namespace launcher
