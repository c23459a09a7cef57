/*
 * Builds and signs the manifest that lists a distribution folder's files, and works out the values
 * that go into it. next_serial() and folder_rollout() look at the manifest already in the folder,
 * while the two text functions check numbers given as text. write_manifest() takes its serial as
 * given, so a caller that needs it to rise must get it from next_serial() before the old manifest
 * is replaced.
 */
#include "manifest_writer.h"

#include <fstream>
#include <limits>
#include <sstream>

#include "atomic_file.h"
#include "distribution_names.h"
#include "file_hash.h"
#include "manifest_signature.h"
#include "publish_error.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSecondsPerDay = 86400;

// Decimal digits only, no sign, at most `largest`; nothing otherwise.
std::optional<std::uint64_t> whole_number(const std::string& text, std::uint64_t largest) {
  // 20 digits are enough for the largest 64-bit value. Leading zeros count towards them, so "007"
  // gives 7 but 21 zeros give nothing.
  if (text.empty() || text.size() > 20) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The bound is tested before multiplying, so the value cannot wrap. With `largest` 100, "100"
    // passes its last digit as 10 > 100 / 10 is false, while "101" stops there as 10 > 99 / 10,
    // which is 9. A character below '0' makes `digit` a huge number, but the tests on `c` come
    // first and refuse it.
    if (c < '0' || c > '9' || value > (largest - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

// The manifest in `folder`; nothing when there is none. Its signature is not
// checked: it may be by a key that has been replaced.
std::optional<launcher::Manifest> folder_manifest(const fs::path& folder) {
  const fs::path file = folder / launcher::kServerManifest;
  std::error_code error;
  if (!fs::exists(file, error)) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  const launcher::ManifestSplit split = launcher::split_signed_manifest(content);
  // Holds the first step that failed: the body is parsed only when the split succeeded, and its
  // error then takes the place of the split's.
  launcher::ManifestError result = split.error;
  launcher::ManifestParse parsed;
  if (split.ok()) {
    parsed = launcher::parse_manifest_body(split.parts.body);
    result = parsed.error;
  }
  // Reading through rdbuf() leaves the state of `in` alone, so `!in` here tells that the file did
  // not open.
  if (!in || result != launcher::ManifestError::kNone) {
    throw PublishError("Cannot read the serial of " + file.string() + " (" +
                       launcher::describe(result) + "); give the new serial with --serial.");
  }
  return parsed.manifest;
}

std::optional<std::uint64_t> folder_serial(const fs::path& folder) {
  const std::optional<launcher::Manifest> manifest = folder_manifest(folder);
  if (!manifest) {
    return std::nullopt;
  }
  return manifest->serial;
}

// The manifest gets the bare name, not the path, with the size and hash the file has at this
// moment; the file must already be in its final form.
launcher::ManifestFile hash_served_file(const fs::path& folder, const char* name) {
  const fs::path file = folder / name;
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    throw PublishError("The distribution folder " + folder.string() + " has no file \"" + name +
                       "\"; publish into it first.");
  }
  const std::optional<launcher::FileDigest> digest = launcher::hash_file(file);
  if (!digest) {
    throw PublishError("Cannot read " + file.string() + " to hash it.");
  }
  return {name, digest->size, digest->hash};
}

}  // namespace

// With serial 7 in the folder, a requested 7 is refused and 8 is taken; without a request the
// result is 8. A folder without a manifest starts at 1, or at whatever number was requested.
std::uint64_t next_serial(const fs::path& folder, const std::optional<std::string>& requested) {
  if (requested) {
    const auto serial = whole_number(*requested, std::numeric_limits<std::uint64_t>::max());
    if (!serial) {
      throw PublishError("The serial \"" + *requested + "\" is not a whole number.");
    }
    std::optional<std::uint64_t> previous;
    try {
      previous = folder_serial(folder);
    } catch (const PublishError&) {
      // The operator gave the serial because the old manifest is unreadable.
    }
    // `previous` stays empty both when there is no old manifest and when it could not be read; the
    // requested serial is then taken without a comparison.
    if (previous && *serial <= *previous) {
      throw PublishError("The serial " + *requested + " is not above " + std::to_string(*previous) +
                         ", the serial of the manifest in " + folder.string() +
                         "; launchers that accepted that one would refuse it.");
    }
    return *serial;
  }
  const std::optional<std::uint64_t> previous = folder_serial(folder);
  if (!previous) {
    return 1;
  }
  // Adding 1 to the largest value would wrap to 0, which is below every serial used before.
  if (*previous == std::numeric_limits<std::uint64_t>::max()) {
    throw PublishError("The manifest in " + folder.string() +
                       " has the largest serial there is; no later one can follow it.");
  }
  return *previous + 1;
}

// Gives nothing both when the folder has no manifest and when its manifest has no rollout. An
// unreadable manifest throws instead, so it is not mistaken for one without a rollout.
std::optional<launcher::Rollout> folder_rollout(const fs::path& folder) {
  const std::optional<launcher::Manifest> manifest = folder_manifest(folder);
  return manifest ? manifest->rollout : std::nullopt;
}

unsigned rollout_share_from_text(const std::string& text) {
  const auto share = whole_number(text, launcher::kFullRollout);
  if (!share) {
    throw PublishError(
        "The rollout "
        " + text + "
        " is not a whole number from 0 to " +
        std::to_string(launcher::kFullRollout) + " (per cent of the installations).");
  }
  return static_cast<unsigned>(*share);
}

int valid_days_from_text(const std::string& text) {
  const auto days = whole_number(text, kMaxValidDays);
  // whole_number() has only an upper bound, so 0 must be turned away here.
  if (!days || *days == 0) {
    throw PublishError("The number of days \"" + text + "\" is not a whole number from 1 to " +
                       std::to_string(kMaxValidDays) + ".");
  }
  return static_cast<int>(*days);
}

launcher::Manifest write_manifest(const fs::path& folder, const launcher::SecretKey& key,
                                  std::uint64_t serial, std::int64_t now, int valid_days,
                                  const std::optional<launcher::Rollout>& rollout) {
  launcher::Manifest manifest;
  manifest.serial = serial;
  manifest.rollout = rollout;
  // The product is formed in 64 bits because kSecondsPerDay is; 30 days add 2592000 to `now`,
  // which must therefore be in seconds.
  manifest.expires = now + valid_days * kSecondsPerDay;
  for (const char* name : launcher::kServedFiles) {
    manifest.files.push_back(hash_served_file(folder, name));
  }
  // An absent optional file is left out, but one that is present must pass the same checks as the
  // others: a folder of that name throws.
  for (const char* name : launcher::kOptionalServedFiles) {
    std::error_code error;
    if (fs::exists(folder / name, error)) {
      manifest.files.push_back(hash_served_file(folder, name));
    }
  }
  // Written last, so that a file that is missing or cannot be hashed throws while the old manifest
  // is still in place.
  write_text_atomically(folder / launcher::kServerManifest,
                        launcher::sign_manifest(launcher::format_manifest_body(manifest), key));
  return manifest;
}

}  // namespace publish
