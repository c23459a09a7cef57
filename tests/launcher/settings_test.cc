// Where the server address comes from: the environment variable when it is
// set and not empty, else the value built in; a trailing slash dropped.
#include "settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* environment;  // null: unset
  std::string expected;
};

TEST(ServerBaseUrl, EnvironmentReplacesTheBuiltInValue) {
  std::string built_in = BUILT_IN_SERVER_BASE_URL;
  if (!built_in.empty() && built_in.back() == '/')
    built_in.pop_back();
  const std::vector<Case> cases = {
      {nullptr, built_in},
      {"", built_in},
      {"http://192.0.2.7:81/files", "http://192.0.2.7:81/files"},
      {"http://192.0.2.7:81/files/", "http://192.0.2.7:81/files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment != nullptr ? c.environment : "(unset)");
    if (c.environment != nullptr) {
      setenv("SERVER_BASE_URL", c.environment, 1);
    } else {
      unsetenv("SERVER_BASE_URL");
    }
    EXPECT_EQ(launcher::server_base_url(), c.expected);
  }
  unsetenv("SERVER_BASE_URL");
}

TEST(ServerFileUrl, JoinsWithOneSlash) {
  EXPECT_EQ(launcher::server_file_url("http://h:1/d", "Halvory-Win32.zip"),
            "http://h:1/d/Halvory-Win32.zip");
}

}  // namespace
