/*
 * Carries out the publish, keygen and resign commands by calling other modules in a fixed order
 * and printing the outcome. A signed publication settles the key, the validity, the serial and the
 * rollout first, then writes the served files and last the manifest. Signing again keeps that
 * order, with a rebuilt index in place of new files. The rollout helpers combine the option with
 * what the output folder holds at that moment, so they have to run before the folder is written.
 * What is printed about a signature or rollout comes from the manifest that write_manifest
 * returns, not from the options.
 */
#include "commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "distribution.h"
#include "distribution_names.h"
#include "index_file.h"
#include "key_files.h"
#include "manifest_writer.h"
#include "publish_error.h"
#include "utc_time_text.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "brindel-publish";

// The default stands in only for an absent option; a text that was given goes through
// valid_days_from_text, even an empty one.
int valid_days_of(const Command& command) {
  return command.valid_days ? valid_days_from_text(*command.valid_days) : kDefaultValidDays;
}

void print_signed(const launcher::Manifest& manifest, const launcher::SecretKey& key) {
  // The cast makes the serial match %llu whichever integer type the platform uses for 64 bits.
  std::printf("%s: signed with %s: manifest serial %llu, valid until %s\n", kProgram,
              launcher::public_key_text(key.public_key()).c_str(),
              static_cast<unsigned long long>(manifest.serial),
              launcher::format_utc_time(manifest.expires).c_str());
}

void print_unsigned(const fs::path& folder) {
  std::printf(
      "%s: the files are unsigned (no --secret-key): launchers built with a public key "
      "refuse them.\n",
      kProgram);
  // The files are already written here, so the overload with an error code is used: a folder that
  // cannot be examined counts as one without a manifest instead of ending a finished publication
  // with an exception.
  std::error_code error;
  if (fs::exists(folder / launcher::kServerManifest, error)) {
    std::printf(
        "%s: %s in %s still lists the earlier files; sign these with \"resign\" or "
        "remove it.\n",
        kProgram, launcher::kServerManifest, folder.string().c_str());
  }
}

// No rollout and a share of 0 are opposites and must stay apart: without a rollout the package
// goes to every installation, while a share of 0 holds back those of the replaced version.
void print_rollout(const std::optional<launcher::Rollout>& rollout) {
  if (!rollout) {
    std::printf("%s: no rollout: every installation takes this package at its next start\n",
                kProgram);
    return;
  }
  if (rollout->share == 0) {
    std::printf(
        "%s: rollout stopped: installations of package version \"%s\" keep it until "
        "\"resign --rollout\" widens the share; first installations take this package\n",
        kProgram, rollout->replaces.c_str());
    return;
  }
  std::printf(
      "%s: rollout: %u %% of the installations of package version \"%s\" take this package, "
      "the others keep theirs until \"resign --rollout\" widens the share; first "
      "installations take it\n",
      kProgram, rollout->share, rollout->replaces.c_str());
}

// The first line of the package version file in `folder`, the version that
// a new publication there replaces.
std::string folder_package_version(const fs::path& folder) {
  std::ifstream in(folder / launcher::kServerPackageVersion, std::ios::binary);
  std::string line;
  // getline drops the line feed that publish_distribution writes after the version, so a file
  // holding "1.4" and a line feed gives "1.4", which compares equal to the command line's text. An
  // empty file yields no line and is treated like a missing one.
  if (!in || !std::getline(in, line)) {
    throw PublishError("--rollout: " + folder.string() + " holds no " +
                       launcher::kServerPackageVersion +
                       ", so there is no earlier version to roll out over; publish the first "
                       "version without --rollout.");
  }
  return line;
}

// The rollout of a new publication of `version` into `folder`: none for a
// full one.
std::optional<launcher::Rollout> publish_rollout(const Command& command,
                                                 const std::string& version) {
  if (!command.rollout) {
    return std::nullopt;
  }
  // The number is read before the key is asked for, so a malformed share is reported as such even
  // in an unsigned publication.
  const unsigned share = rollout_share_from_text(*command.rollout);
  if (!command.secret_key) {
    throw PublishError(
        "--rollout needs --secret-key: the rollout is carried by the signed manifest.");
  }
  // Returns before the folder is looked at, so --rollout 100 also works for a first publication,
  // where there is no earlier version file.
  if (share == launcher::kFullRollout) {
    return std::nullopt;
  }
  const std::string replaced = folder_package_version(command.output);
  if (replaced == version) {
    throw PublishError("--rollout: " + command.output + " already holds package version \"" +
                       version + "\"; a rollout replaces another version.");
  }
  if (!launcher::valid_replaced_version(replaced)) {
    throw PublishError("--rollout: the package version in " + command.output +
                       " is not printable ASCII with single spaces (at most " +
                       std::to_string(launcher::kMaxReplacedVersionLength) +
                       " characters), which a manifest cannot name.");
  }
  return launcher::Rollout{share, replaced};
}

// The rollout of a manifest signed again: the folder's, with the share of
// --rollout when given.
std::optional<launcher::Rollout> resign_rollout(const Command& command) {
  std::optional<launcher::Rollout> rollout = folder_rollout(command.output);
  if (!command.rollout) {
    return rollout;
  }
  const unsigned share = rollout_share_from_text(*command.rollout);
  // Tested before the question whether there is a rollout, so --rollout 100 also succeeds on a
  // manifest that carries none.
  if (share == launcher::kFullRollout) {
    return std::nullopt;
  }
  if (!rollout) {
    throw PublishError("--rollout: the manifest in " + command.output +
                       " carries no rollout to change; a rollout starts when a new version is "
                       "published with --rollout.");
  }
  // The replaced version stays the one named by the folder's manifest. If version 2 replaced
  // version 1 at 10 per cent, widening to 50 must still name version 1, while the folder's version
  // file already says 2.
  rollout->share = share;
  return rollout;
}

}  // namespace

void run_publish(const Command& command, std::int64_t now) {
  DistributionInputs inputs;
  inputs.package_folder = command.package;
  inputs.package_version = command.package_version;
  inputs.launcher_version = parse_launcher_version(command.launcher_version);
  inputs.game_data = command.game_data;
  inputs.output_folder = command.output;
  inputs.compression = parse_compression(command.compression);
  // Turns the texts into paths and keeps their order, which DistributionInputs takes as most
  // recent first.
  inputs.previous.assign(command.previous.begin(), command.previous.end());
  if (!command.secret_key) {
    // Called for its checks alone: without a key it either throws, because --rollout was given, or
    // returns no rollout. It stands before the writing so that a refusal leaves the folder as it
    // was.
    publish_rollout(command, inputs.package_version);
    publish_distribution(inputs);
    std::printf("%s: wrote %s\n", kProgram, inputs.output_folder.string().c_str());
    print_unsigned(inputs.output_folder);
    return;
  }
  const launcher::SecretKey key = read_secret_key(*command.secret_key);
  const int valid_days = valid_days_of(command);
  const std::uint64_t serial = next_serial(inputs.output_folder, command.serial);
  // Has to precede publish_distribution, which replaces the version file that this reads.
  // Afterwards the file would name the new version, and a partial rollout would be refused as
  // replacing itself.
  const std::optional<launcher::Rollout> rollout = publish_rollout(command, inputs.package_version);
  publish_distribution(inputs);
  // Comes after the files because the manifest is made from the folder's content. When
  // publish_distribution throws, this is not reached and no new manifest is signed.
  const launcher::Manifest manifest =
      write_manifest(inputs.output_folder, key, serial, now, valid_days, rollout);
  std::printf("%s: wrote %s\n", kProgram, inputs.output_folder.string().c_str());
  print_signed(manifest, key);
  print_rollout(manifest.rollout);
}

void run_keygen(const Command& command) {
  // The option is dereferenced without a test, so the caller must pass a command that has a secret
  // key path; run_resign relies on the same.
  const fs::path secret_file = *command.secret_key;
  const launcher::PublicKey key = write_key_pair(secret_file, command.public_key);
  // This message goes to standard error, which leaves the key as the one line on standard output,
  // ready to be captured by a script.
  std::fprintf(stderr,
               "%s: wrote the secret key to %s (keep it off the server) and the public key to "
               "%s:\n",
               kProgram, secret_file.string().c_str(), command.public_key.c_str());
  std::printf("%s\n", launcher::public_key_text(key).c_str());
}

void run_resign(const Command& command, std::int64_t now) {
  const launcher::SecretKey key = read_secret_key(*command.secret_key);
  const int valid_days = valid_days_of(command);
  // No serial is requested here: command.serial plays no part in signing again, and next_serial
  // chooses from the folder.
  const std::uint64_t serial = next_serial(command.output, std::nullopt);
  const std::optional<launcher::Rollout> rollout = resign_rollout(command);
  // The index file changes here, so this must precede write_manifest, which describes the files as
  // they then stand.
  write_index_from_archive(command.output);
  const launcher::Manifest manifest =
      write_manifest(command.output, key, serial, now, valid_days, rollout);
  std::printf("%s: signed %s again\n", kProgram, command.output.c_str());
  print_signed(manifest, key);
  print_rollout(manifest.rollout);
}

}  // namespace publish
