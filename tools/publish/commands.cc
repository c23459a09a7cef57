#include "commands.h"

#include <cstdio>
#include <filesystem>

#include "distribution.h"
#include "distribution_names.h"
#include "index_file.h"
#include "key_files.h"
#include "manifest_writer.h"
#include "utc_time_text.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "brindel-publish";

int valid_days_of(const Command& command) {
  return command.valid_days ? valid_days_from_text(*command.valid_days) : kDefaultValidDays;
}

void print_signed(const launcher::Manifest& manifest, const launcher::SecretKey& key) {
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
  std::error_code error;
  if (fs::exists(folder / launcher::kServerManifest, error)) {
    std::printf(
        "%s: %s in %s still lists the earlier files; sign these with \"resign\" or "
        "remove it.\n",
        kProgram, launcher::kServerManifest, folder.string().c_str());
  }
}

}  // namespace

void run_publish(const Command& command, std::int64_t now) {
  DistributionInputs inputs;
  inputs.package_folder = command.package;
  inputs.package_version = command.package_version;
  inputs.launcher_version = parse_launcher_version(command.launcher_version);
  inputs.game_data = command.game_data;
  inputs.output_folder = command.output;
  inputs.previous.assign(command.previous.begin(), command.previous.end());
  if (!command.secret_key) {
    publish_distribution(inputs);
    std::printf("%s: wrote %s\n", kProgram, inputs.output_folder.string().c_str());
    print_unsigned(inputs.output_folder);
    return;
  }
  const launcher::SecretKey key = read_secret_key(*command.secret_key);
  const int valid_days = valid_days_of(command);
  const std::uint64_t serial = next_serial(inputs.output_folder, command.serial);
  publish_distribution(inputs);
  const launcher::Manifest manifest =
      write_manifest(inputs.output_folder, key, serial, now, valid_days);
  std::printf("%s: wrote %s\n", kProgram, inputs.output_folder.string().c_str());
  print_signed(manifest, key);
}

void run_keygen(const Command& command) {
  const fs::path secret_file = *command.secret_key;
  const launcher::PublicKey key = write_key_pair(secret_file, command.public_key);
  std::fprintf(stderr,
               "%s: wrote the secret key to %s (keep it off the server) and the public key to "
               "%s:\n",
               kProgram, secret_file.string().c_str(), command.public_key.c_str());
  std::printf("%s\n", launcher::public_key_text(key).c_str());
}

void run_resign(const Command& command, std::int64_t now) {
  const launcher::SecretKey key = read_secret_key(*command.secret_key);
  const int valid_days = valid_days_of(command);
  const std::uint64_t serial = next_serial(command.output, std::nullopt);
  write_index_from_archive(command.output);
  const launcher::Manifest manifest = write_manifest(command.output, key, serial, now, valid_days);
  std::printf("%s: signed %s again\n", kProgram, command.output.c_str());
  print_signed(manifest, key);
}

}  // namespace publish
