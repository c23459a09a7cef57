#include "index_step.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "fetch_step.h"
#include "fixed_names.h"
#include "listed_body.h"
#include "support_log.h"
#include "support_log_lines.h"

namespace launcher {

namespace {

IndexStep refused(UserInterface& ui, const std::string& why) {
  support_log(index_refused_line(kServerPackageIndex, why));
  return {std::nullopt, end_with(ui, kMessageCannotVerify, kExitFailure)};
}

std::string read_index_file() {
  std::ifstream file(kLocalPackageIndex, std::ios::binary);
  std::string text;
  char block[64 * 1024];
  // One byte past the cap is enough to refuse it.
  while (file && text.size() <= kPackageIndexMaxBytes) {
    file.read(block, sizeof block);
    text.append(block, static_cast<std::size_t>(file.gcount()));
  }
  return text;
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
  if (fetched.refused)
    return refused(ui, "the body is not the index the manifest lists, or is too large");
  if (!fetched)
    return {std::nullopt, end_failed(ui, fetched, kMessageCannotDownloadPackage)};
  const std::string text = read_index_file();
  std::remove(kLocalPackageIndex);
  PackageIndexParse parsed = parse_package_index(text);
  if (!parsed.ok())
    return refused(ui, "malformed at line " + std::to_string(parsed.bad_line));
  return {std::move(parsed.index), std::nullopt};
}

}  // namespace launcher
