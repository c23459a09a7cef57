#include "platform/utf8_names.h"

namespace platform {

// libarchive keeps a name marked as UTF-8 in wide characters here; there is
// no locale to change.
Utf8Names::Utf8Names() = default;
Utf8Names::~Utf8Names() = default;

}  // namespace platform
