#include "distribution_check.h"

#include <filesystem>
#include <optional>
#include <string>

#include "archive_check.h"
#include "distribution_names.h"
#include "manifest_check.h"
#include "served_file.h"

namespace check {
namespace {

namespace fs = std::filesystem;

// The files that change with every publication and are small: a cache that
// keeps one of them hands launchers an old publication. The archives are
// left to caches; they are held to the manifest anyway.
bool changes_with_publication(const std::string& file) {
  return file != launcher::kServerPackageArchive && file != launcher::kServerSharewareArchive &&
         file != launcher::kServerPackagePatches;
}

void check_files(const CheckSetup& setup, const launcher::Manifest& manifest,
                 const fs::path& folder, ServerFindings& findings) {
  bool archive_stored = false;
  bool index_stored = false;
  for (const char* name : launcher::kServedFiles) {
    const launcher::ManifestFile* line = launcher::find_manifest_file(manifest, name);
    if (line == nullptr) {
      if (!findings.mirror()) {
        findings.error(FindingCode::kFileNotListed, name,
                       "the manifest has no line for it, so launchers do not download it and "
                       "participants see " +
                           participant_message(name) +
                           "; publish or resign with this version of the tool.");
      }
      continue;
    }
    if (!judge_head(name, changes_with_publication(name), setup, findings).usable)
      continue;
    const bool stored = fetch_listed(name, line, folder / name, setup, findings);
    if (std::string(name) == launcher::kServerPackageArchive)
      archive_stored = stored;
    if (std::string(name) == launcher::kServerPackageIndex)
      index_stored = stored;
  }
  // The patch file is there only where the manifest lists it; then it is
  // held to its line as every file is.
  for (const char* name : launcher::kOptionalServedFiles) {
    const launcher::ManifestFile* line = launcher::find_manifest_file(manifest, name);
    if (line != nullptr && judge_head(name, false, setup, findings).usable)
      fetch_listed(name, line, folder / name, setup, findings);
  }
  if (!archive_stored)
    return;
  const fs::path archive = folder / launcher::kServerPackageArchive;
  if (!findings.mirror() && index_stored)
    check_index(archive, folder / launcher::kServerPackageIndex, findings);
  check_ranges(setup, *launcher::find_manifest_file(manifest, launcher::kServerPackageArchive),
               archive, folder, findings);
}

void compare_serials(std::uint64_t server, std::uint64_t mirror, ServerFindings& findings) {
  if (server == mirror)
    return;
  const std::string serials = "manifest serial " + std::to_string(mirror) +
                              " where the server has " + std::to_string(server);
  if (mirror < server) {
    findings.error(FindingCode::kMirrorSerialDiffers, launcher::kServerManifest,
                   serials +
                       ": those that accepted the server's manifest refuse this older "
                       "one and participants see " +
                       participant_message(launcher::kServerManifest) +
                       "; copy the whole distribution folder to the mirror again, manifest "
                       "last.");
  } else {
    findings.error(FindingCode::kMirrorSerialDiffers, launcher::kServerManifest,
                   serials +
                       ": the server is behind its mirror, and its files fail the "
                       "lines of the mirror's manifest; copy the newest distribution "
                       "folder to the server, manifest last.");
  }
}

}  // namespace

Report check_distribution(const CheckSetup& setup) {
  Report report;
  std::optional<launcher::Manifest> server_manifest;
  for (std::size_t i = 0; i <= setup.mirrors.size(); ++i) {
    const bool mirror = i > 0;
    ServerFacts facts;
    facts.address = mirror ? setup.mirrors[i - 1] : setup.server;
    facts.mirror = mirror;
    ServerFindings findings(facts.address, mirror, report.findings);
    const fs::path folder = setup.scratch / (mirror ? "mirror-" + std::to_string(i) : "server");
    fs::create_directories(folder);
    const ManifestVerdict verdict = check_manifest(setup, folder, findings, facts);
    const std::optional<launcher::Manifest>& manifest = verdict.manifest;
    report.servers.push_back(facts);
    if (!mirror) {
      server_manifest = manifest;
    } else if (server_manifest && manifest) {
      compare_serials(server_manifest->serial, manifest->serial, findings);
    }
    // Without a manifest the server's launchers accept, nothing can be
    // held to one, and none of them gets further; a server that did not
    // answer is one finding, not one for each of its files.
    if (server_manifest && verdict.answered)
      check_files(setup, *server_manifest, folder, findings);
  }
  return report;
}

}  // namespace check
