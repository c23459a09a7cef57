/*
 * Hashes the bytes with FileHasher and takes size and hash from one digest, so both describe the
 * same input.
 */
#include "manifest_line.h"

#include "file_hash.h"

namespace test_support {

launcher::ManifestFile manifest_line(const std::string& name, const std::string& bytes) {
  launcher::FileHasher hasher;
  hasher.update(bytes.data(), bytes.size());
  const launcher::FileDigest digest = hasher.finish();
  return {name, digest.size, digest.hash};
}

}  // namespace test_support
