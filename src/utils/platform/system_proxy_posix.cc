// The POSIX side of the system's proxy: no system setting exists beyond the
// environment variables, which libcurl reads itself.
#include "platform/system_proxy.h"

namespace platform {

SystemProxy system_proxy_for(const std::string&) {
  return {};
}

}  // namespace platform
