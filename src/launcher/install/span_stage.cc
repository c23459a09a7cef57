#include "span_stage.h"

#include <utility>

#include "entry_staging.h"
#include "file_bytes.h"

namespace launcher {

std::optional<Staged> stage_span(const char* span_path, const ByteSpan& span,
                                 const PackageIndex& index, const std::filesystem::path& folder,
                                 std::string& fault) {
  fault.clear();
  if (span.entries.empty())
    return std::nullopt;
  FileBytes bytes(span_path, span.first);
  // The span ends where the plan's look-ahead ends, not with the archive:
  // nothing after its last entry is held to anything.
  IndexedStaging staging = stage_indexed(index, span.entries, bytes, folder, false);
  if (staging.end == IndexedStaging::End::kDiffers)
    fault = staging.fault;
  return std::move(staging.staged);
}

}  // namespace launcher
