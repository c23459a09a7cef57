/*
 * Builds a complete set of server files in memory and publishes it with a signed manifest on the
 * test server. A test starts from healthy(), changes fields as it needs, and then calls serve().
 * The manifest is worked out from the fields only at that moment, so later changes need another
 * serve().
 */
#include "signed_distribution.h"

#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "distribution_names.h"
#include "manifest_line.h"
#include "manifest_signature.h"
#include "package_index_file.h"

namespace launcher_test {

launcher::SecretKey new_key() {
  std::optional<launcher::SecretKey> key = launcher::SecretKey::generate();
  if (!key)
    throw std::runtime_error("libsodium cannot make a key");
  return std::move(*key);
}

// Widened before multiplying: 30000 days are 2592000000 seconds, more than a 32-bit int holds. A
// negative count gives a time in the past.
std::int64_t days_from_now(int days) {
  return static_cast<std::int64_t>(std::time(nullptr)) + std::int64_t{days} * 86400;
}

SignedDistribution SignedDistribution::healthy(const LauncherFixture& f,
                                               const std::string& version) {
  SignedDistribution d;
  d.files[launcher::kServerLauncherVersion] = "3\r\n";
  d.files[launcher::kServerPackageVersion] = version;
  d.files[launcher::kServerPackageArchive] = f.package_zip(version, Archive::kGood);
  // Made from the archive stored just above, so the two agree; a test that replaces the archive
  // must renew the index too.
  d.files[launcher::kServerPackageIndex] =
      test_support::package_index_text(d.files[launcher::kServerPackageArchive]);
  d.files[launcher::kServerSharewareArchive] = LauncherFixture::shareware_zip();
  return d;
}

launcher::Manifest SignedDistribution::manifest() const {
  launcher::Manifest manifest;
  manifest.serial = serial;
  manifest.expires = expires;
  manifest.rollout = rollout;
  std::vector<const char*> names(std::begin(launcher::kServedFiles),
                                 std::end(launcher::kServedFiles));
  names.insert(names.end(), std::begin(launcher::kOptionalServedFiles),
               std::end(launcher::kOptionalServedFiles));
  for (const char* name : names) {
    const auto served = files.find(name);
    // An unlisted file is still served; it is only left out of the manifest.
    if (served == files.end() || unlisted.count(name) != 0)
      continue;
    const auto instead = listed.find(name);
    // Content set in listed describes the file in the manifest, while serve() still sends the
    // content in files, so the two can be made to disagree.
    const std::string& content = instead != listed.end() ? instead->second : served->second;
    manifest.files.push_back(test_support::manifest_line(name, content));
  }
  return manifest;
}

std::string SignedDistribution::manifest_text(const launcher::SecretKey& key) const {
  return launcher::sign_manifest(launcher::format_manifest_body(manifest()), key);
}

void SignedDistribution::serve(test_support::HttpTestServer& server,
                               const launcher::SecretKey& key) const {
  for (const auto& [name, content] : files) {
    test_support::Reply reply;
    reply.body = content;
    server.set("/" + name, reply);
  }
  test_support::Reply manifest;
  manifest.body = manifest_text(key);
  server.set(kManifestPath, manifest);
}

}  // namespace launcher_test
