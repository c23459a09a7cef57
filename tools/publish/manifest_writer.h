// Signs a distribution folder: the manifest that lists its served files.
//
// Contract: next_serial decides the new manifest's serial before anything is
// written: `requested` when given (decimal digits, fitting 64 bits), else the
// serial of the manifest already in `folder` plus one, else 1. It refuses a
// requested serial that is not above the folder's manifest's (launchers that
// accepted that one would refuse it), a folder manifest it cannot read when
// no serial is requested, and a serial that cannot grow any more.
// folder_rollout is the rollout of the manifest in `folder` (none without a
// manifest or a rollout), read as next_serial reads its serial.
// rollout_share_from_text reads --rollout: a whole number from 0 to
// launcher::kFullRollout.
// valid_days_from_text reads --valid-days: a whole number from 1 to
// kMaxValidDays. write_manifest hashes the five served files as they are in
// `folder` now (every one must be there), lists them in the order of
// kServedFiles, then those of kOptionalServedFiles that the folder has,
// with the serial, an expiry of `now` plus `valid_days` days and `rollout`
// (none: the publication is for every installation),
// signs the text with `key` and replaces the folder's manifest atomically
// (atomic_file.h). All throw PublishError naming what is wrong.
#ifndef BRINDEL_TOOLS_PUBLISH_MANIFEST_WRITER_H_
#define BRINDEL_TOOLS_PUBLISH_MANIFEST_WRITER_H_

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "manifest.h"
#include "signing_key.h"

namespace publish {

constexpr int kDefaultValidDays = 90;
// Ten years: a manifest that never expires would let a server hold launchers
// on old files for ever.
constexpr int kMaxValidDays = 3650;

std::uint64_t next_serial(const std::filesystem::path& folder,
                          const std::optional<std::string>& requested);

std::optional<launcher::Rollout> folder_rollout(const std::filesystem::path& folder);

unsigned rollout_share_from_text(const std::string& text);

int valid_days_from_text(const std::string& text);

launcher::Manifest write_manifest(const std::filesystem::path& folder,
                                  const launcher::SecretKey& key, std::uint64_t serial,
                                  std::int64_t now, int valid_days,
                                  const std::optional<launcher::Rollout>& rollout);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_MANIFEST_WRITER_H_
