// Why a manifest was refused.
//
// Contract: kNone means accepted; every other value names the first check
// that failed, in the order the checks run (manifest_checks.h). describe()
// gives a short English phrase for logs and the publishing tool; it is not
// shown to participants.
#ifndef BRINDEL_LAUNCHER_MANIFEST_ERROR_H_
#define BRINDEL_LAUNCHER_MANIFEST_ERROR_H_

namespace launcher {

enum class ManifestError {
  kNone,
  kTooLarge,
  kNoSignature,
  kUntrustedKey,
  kBadSignature,
  kMalformed,
  kExpired,
  kSerialBelowMinimum,
  kSerialRolledBack,
  kSerialReused,
};

const char* describe(ManifestError error);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_MANIFEST_ERROR_H_
