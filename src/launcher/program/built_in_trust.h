// The trust this program was built with: the keys of the CMake cache value
// BRINDEL_PUBLIC_KEYS and the serial of BRINDEL_MINIMUM_SERIAL.
//
// Contract: built_in_trust() returns them as the build gave them, in their
// order. Its source is generated at configure time (built_in_trust.cc.in);
// a key or serial that is not well-formed stops the configuration or the
// compilation, so this never fails at run time.
#ifndef BRINDEL_LAUNCHER_BUILT_IN_TRUST_H_
#define BRINDEL_LAUNCHER_BUILT_IN_TRUST_H_

#include "manifest_trust.h"

namespace launcher {

ManifestTrust built_in_trust();

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_BUILT_IN_TRUST_H_
