// What a launcher trusts: the survey team's public keys and the lowest
// manifest serial it accepts.
//
// Contract: with no key the launcher verifies nothing and says so on
// standard error; with one or more it accepts a manifest signed by any of
// them (so that a key can be replaced by a launcher that trusts both) and
// holds every download to it. The program takes its trust from the build
// (built_in_trust.h); tests hand the sequence one of their own.
#ifndef BRINDEL_LAUNCHER_MANIFEST_TRUST_H_
#define BRINDEL_LAUNCHER_MANIFEST_TRUST_H_

#include <cstdint>
#include <vector>

#include "signing_key.h"

namespace launcher {

struct ManifestTrust {
  std::vector<PublicKey> keys;
  std::uint64_t minimum_serial = 0;

  bool verifies() const { return !keys.empty(); }
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_MANIFEST_TRUST_H_
