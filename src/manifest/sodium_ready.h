// libsodium's one-time set-up, done where it is first needed.
//
// Contract: sodium_ready() runs sodium_init() (once; later calls return at
// once) and tells whether the library can be used. It may be called from any
// thread. Without it libsodium still hashes correctly but with its slowest
// code, and it cannot make keys.
#ifndef BRINDEL_LAUNCHER_SODIUM_READY_H_
#define BRINDEL_LAUNCHER_SODIUM_READY_H_

namespace launcher {

bool sodium_ready();

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SODIUM_READY_H_
