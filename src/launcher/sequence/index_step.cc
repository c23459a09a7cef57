/*
 * Downloads, checks and parses the package index, and turns each way of failing into an end for
 * the run. The size in the manifest line is tested before anything is requested, and the body is
 * checked again as it arrives. Both results stay empty in one case: a source that verifies nothing
 * and a server without an index.
 */
#include "index_step.h"

#include <cstdio>
#include <memory>
#include <string>

#include "fetch_step.h"
#include "fixed_names.h"
#include "index_file.h"
#include "listed_body.h"
#include "support_log.h"
#include "support_log_lines.h"

namespace launcher {

namespace {

IndexStep refused(UserInterface& ui, const std::string& why) {
  support_log(index_refused_line(kServerPackageIndex, why));
  return {std::nullopt, end_with(ui, kMessageCannotVerify, kExitFailure)};
}

}  // namespace

IndexStep fetch_package_index(UserInterface& ui, const FileSource& source,
                              const RunOptions& options) {
  const ManifestFile* line = listed_line(source, kServerPackageIndex);
  if (source.verifies() && line == nullptr)
    return refused(ui, "the manifest does not list it");
  if (line != nullptr && line->size > kPackageIndexMaxBytes) {
    return refused(ui, "its manifest line gives " + std::to_string(line->size) +
                           " bytes, more than an index may hold");
  }
  Fetch fetch{kServerPackageIndex, kLocalPackageIndex, EarlierCopy::kRemove, nullptr};
  // Held to its line, the body cannot pass the cap; without one it is capped.
  fetch.check = [](std::unique_ptr<BodyCheck> listed) -> std::unique_ptr<BodyCheck> {
    if (listed)
      return listed;
    return std::make_unique<ByteCap>(kPackageIndexMaxBytes);
  };
  const StepResult fetched = fetch_listed(ui, source, fetch, line, options);
  // Tested before success, because a kRemove fetch from a source that does not verify can succeed
  // merely by a file being there.
  if (fetched.refused)
    return refused(ui, "the body is not the index the manifest lists, or is too large");
  // Must come before the general failure below, which would end the run.
  if (!fetched && fetched.absent && !source.verifies()) {
    support_log(no_index_line(kServerPackageIndex));
    return {std::nullopt, std::nullopt};
  }
  if (!fetched)
    return {std::nullopt, end_failed(ui, fetched, kMessageCannotDownloadPackage)};
  PackageIndexParse parsed = read_package_index_file(kLocalPackageIndex);
  // Removed before the parse is judged, so a malformed copy does not stay behind either.
  std::remove(kLocalPackageIndex);
  if (!parsed.ok())
    return refused(ui, "malformed at line " + std::to_string(parsed.bad_line));
  return {std::move(parsed.index), std::nullopt};
}

}  // namespace launcher
