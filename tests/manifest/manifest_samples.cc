/*
 * Builds the manifest that the tests start from and signs it on request. The content is fixed, and
 * signed_sample formats it as a body before signing with the caller's key. Both keys are generated
 * at first use and then shared for the rest of the program, so signatures made with them agree
 * within a run but not with those of another run.
 */
#include "manifest_samples.h"

#include <stdexcept>

#include "distribution_names.h"
#include "manifest_signature.h"

namespace manifest_test {
namespace {

launcher::SecretKey new_key() {
  auto key = launcher::SecretKey::generate();
  if (!key) {
    throw std::runtime_error("libsodium cannot make a key");
  }
  return std::move(*key);
}

launcher::FileHash filled_hash(unsigned char byte) {
  launcher::FileHash hash;
  hash.fill(byte);
  return hash;
}

}  // namespace

const launcher::SecretKey& first_key() {
  static const launcher::SecretKey key = new_key();
  return key;
}

const launcher::SecretKey& second_key() {
  static const launcher::SecretKey key = new_key();
  return key;
}

launcher::Manifest sample_manifest() {
  launcher::Manifest manifest;
  manifest.serial = 7;
  manifest.expires = kSampleExpiry;
  manifest.files = {{launcher::kServerLauncherVersion, 2, filled_hash(0x11)},
                    {launcher::kServerPackageVersion, 10, filled_hash(0x22)},
                    {launcher::kServerPackageArchive, 123456789, filled_hash(0x33)},
                    {launcher::kServerSharewareArchive, 0, filled_hash(0xfe)}};
  return manifest;
}

std::string signed_sample(const launcher::SecretKey& key) {
  return launcher::sign_manifest(launcher::format_manifest_body(sample_manifest()), key);
}

}  // namespace manifest_test
