/*
 * Maps each ManifestError to a fixed English phrase. The phrases are string literals, so the
 * pointer stays valid for the whole run and the caller frees nothing. The switch has no default,
 * which lets a compiler warn when a new enumerator lacks a case.
 */
#include "manifest_error.h"

namespace launcher {

const char* describe(ManifestError error) {
  switch (error) {
    case ManifestError::kNone:
      return "accepted";
    case ManifestError::kTooLarge:
      return "larger than a manifest may be";
    case ManifestError::kNoSignature:
      return "no well-formed signature line at its end";
    case ManifestError::kUntrustedKey:
      return "signed by a key that is not trusted";
    case ManifestError::kBadSignature:
      return "the signature does not match its content";
    case ManifestError::kMalformed:
      return "a line that is not in the manifest format";
    case ManifestError::kExpired:
      return "expired";
    case ManifestError::kSerialBelowMinimum:
      return "a serial number below the lowest one accepted";
    case ManifestError::kSerialRolledBack:
      return "a serial number below that of a manifest accepted before";
    case ManifestError::kSerialReused:
      return "the serial number of a manifest accepted before, with other content";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

}  // namespace launcher
