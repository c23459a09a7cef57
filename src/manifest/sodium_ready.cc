#include "sodium_ready.h"

#include <sodium.h>

namespace launcher {

bool sodium_ready() {
  // sodium_init() guards itself with a lock; 1 means it had run already.
  return sodium_init() >= 0;
}

}  // namespace launcher
