// The Windows certificate check when there is nothing to check: a secure
// connection whose Schannel context libcurl could not hand over is refused,
// never let through. (Certificates themselves are judged end to end under
// Wine, tests/windows. A context that no handshake filled is not tried here:
// Wine's Schannel reads through such a handle instead of refusing it.)
#include <gtest/gtest.h>

#include <string>

#include "platform/server_certificate.h"

namespace {

TEST(ServerCertificateWin32, ANullSchannelContextIsRefused) {
  EXPECT_NE(platform::server_certificate_refusal(nullptr, "localhost"), "");
}

}  // namespace
