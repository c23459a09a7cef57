// Manifests for the tests: a healthy one to start each case from, signed by
// keys made once per test program.
#ifndef BRINDEL_TESTS_MANIFEST_MANIFEST_SAMPLES_H_
#define BRINDEL_TESTS_MANIFEST_MANIFEST_SAMPLES_H_

#include <string>

#include "manifest.h"
#include "signing_key.h"

namespace manifest_test {

// Two unrelated key pairs.
const launcher::SecretKey& first_key();
const launcher::SecretKey& second_key();

// Serial 7, expiring 2030-01-01T00:00:00Z, the four served files.
launcher::Manifest sample_manifest();
// 2030-01-01T00:00:00Z in seconds since 1970.
constexpr std::int64_t kSampleExpiry = 1893456000;

// The sample's body with its signature line by `key`.
std::string signed_sample(const launcher::SecretKey& key = first_key());

}  // namespace manifest_test

#endif  // BRINDEL_TESTS_MANIFEST_MANIFEST_SAMPLES_H_
