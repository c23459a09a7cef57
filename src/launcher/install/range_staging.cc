#include "range_staging.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "fixed_names.h"
#include "span_stage.h"
#include "staging_folder.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

}  // namespace

RangeStaging::RangeStaging(const PackageIndex& index, const UnchangedFiles& unchanged)
    : index_(index), unchanged_(unchanged) {
  discard_staging_folder();
  std::error_code error;
  made_ = fs::create_directory(kStagingFolder, error);
}

RangeStaging::~RangeStaging() {
  discard_staging_folder();
}

bool RangeStaging::add(const char* span_path, const ByteSpan& span, std::string& fault) {
  std::optional<Staged> staged = stage_span(span_path, span, index_, kStagingFolder, fault);
  if (!staged)
    return false;
  for (const std::size_t i : span.entries) {
    lines_.entries.push_back(index_.entries[i]);
    lines_.unpacked += index_.entries[i].size;
  }
  for (StagedEntry& entry : staged->entries) staged_.entries.push_back(std::move(entry));
  if (staged->version)
    staged_.version = std::move(staged->version);
  return true;
}

InstallResult RangeStaging::install() {
  return install_changed(staged_, lines_, index_, unchanged_);
}

}  // namespace launcher
