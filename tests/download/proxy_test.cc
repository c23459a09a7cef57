// The way each transfer takes to its server: the system's proxy settings in
// their own notation, the environment variables libcurl honours, and real
// transfers through a real proxy (tinyproxy) on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "download.h"
#include "download_fixture.h"
#include "file_content.h"
#include "http_test_server.h"
#include "proxy_choice.h"
#include "proxy_rules.h"
#include "range_session.h"
#include "test_proxy.h"
#include "tls_test_server.h"

namespace download_test {
namespace {

using launcher::choose_proxy;
using launcher::is_bypassed;
using launcher::proxy_for_scheme;
using platform::SystemProxy;

TEST(ProxyRulesTest, TheEntryForTheSchemeServesAsLibcurlTakesIt) {
  struct Case {
    const char* proxies;
    const char* scheme;
    std::optional<std::string> proxy;
  };
  const Case cases[] = {
      {"127.0.0.1:3128", "https", "http://127.0.0.1:3128"},
      {"proxy.example.com", "http", "http://proxy.example.com:80"},
      {"http=plain.example.com:1;https=secure.example.com:2", "https",
       "http://secure.example.com:2"},
      {"http=plain.example.com:1;https=secure.example.com:2", "http", "http://plain.example.com:1"},
      {"HTTPS=secure.example.com:2", "https", "http://secure.example.com:2"},
      {"https=secure.example.com:2 every.example.com:3", "http", "http://every.example.com:3"},
      {"every.example.com:3;https=secure.example.com:2", "https", "http://secure.example.com:2"},
      {"ftp=files.example.com:21;socks=socks.example.com", "https",
       "socks4://socks.example.com:1080"},
      {"ftp=files.example.com:21", "https", std::nullopt},
      {"http://proxy.example.com:8080/", "http", "http://proxy.example.com:8080"},
      {"[::1]:3128", "http", "http://[::1]:3128"},
      {"", "http", std::nullopt},
      {" ; ", "http", std::nullopt},
      // Half-read entries are never handed on.
      {"proxy.example.com:port", "http", std::nullopt},
      {"proxy.example.com:99999", "http", std::nullopt},
      {"user:secret@proxy.example.com:3128", "http", std::nullopt},
      {"gopher://proxy.example.com:70", "http", std::nullopt},
      {"[::1", "http", std::nullopt},
      {"[::1]3128", "http", std::nullopt},
      {"::1:3128", "http", std::nullopt},
      {"[proxy.example.com]:3128", "http", std::nullopt},
      {"proxy.example.com:3128:1", "http", std::nullopt},
      {"[::1]", "https", "http://[::1]:80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxy_for_scheme(c.proxies, c.scheme), c.proxy) << c.proxies << " for " << c.scheme;
  }
}

TEST(ProxyRulesTest, TheBypassListPassesItsHostsBy) {
  struct Case {
    const char* bypass;
    const char* scheme;
    const char* host;
    long port;
    bool bypassed;
  };
  const Case cases[] = {
      {"", "http", "server.example.com", 80, false},
      {"", "http", "127.0.0.1", 8080, true},
      {"", "https", "localhost", 443, true},
      {"", "http", "[::1]", 80, true},
      {"<-loopback>", "http", "127.0.0.1", 8080, false},
      {"<-loopback>", "http", "LOCALHOST", 80, false},
      {"", "http", "127.0.0.1.example.org", 80, false},
      {"<-loopback>;127.0.0.1", "http", "127.0.0.1", 8080, true},
      {"<local>", "http", "intranet", 80, true},
      {"<local>", "http", "server.example.com", 80, false},
      {"*.example.org", "http", "files.example.org", 80, true},
      {"*.example.org", "http", "example.org", 80, false},
      {"*.EXAMPLE.org", "https", "Files.example.ORG", 443, true},
      {"10.*", "http", "10.1.2.3", 80, true},
      {"10.*", "http", "110.1.2.3", 80, false},
      {"https://files.example.org", "http", "files.example.org", 80, false},
      {"https://files.example.org", "https", "files.example.org", 443, true},
      {"files.example.org:8080", "http", "files.example.org", 8080, true},
      {"files.example.org:8080", "http", "files.example.org", 80, false},
      {"a.example.com; b.example.com\tc.example.com", "http", "c.example.com", 80, true},
      {"<-loopback> [::1]:8080", "http", "[::1]", 8080, true},
      {"<-loopback> [::1]:8080", "http", "[::1]", 80, false},
      {"<-loopback> [::1]", "http", "[::1]", 80, true},
      {"<-loopback> ::1", "http", "::1", 80, true},
      {"*", "https", "anything.example.com", 443, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_bypassed(c.bypass, c.scheme, c.host, c.port), c.bypassed)
        << "\"" << c.bypass << "\" for " << c.scheme << "://" << c.host << ":" << c.port;
  }
}

// The variables libcurl reads, cleared for each test and restored after.
class ProxyEnvironmentTest : public DownloadTest {
 protected:
  ProxyEnvironmentTest() {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name))
        saved_[name] = value;
      unsetenv(name);
    }
  }
  ~ProxyEnvironmentTest() override {
    for (const char* name : kNames) {
      unsetenv(name);
      if (saved_.count(name) != 0)
        setenv(name, saved_[name].c_str(), 1);
    }
  }

  static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  std::map<std::string, std::string> saved_;
};

SystemProxy manual(std::string proxies, std::string bypass = "") {
  SystemProxy settings;
  settings.from = SystemProxy::From::kManual;
  settings.proxies = std::move(proxies);
  settings.bypass = std::move(bypass);
  return settings;
}

TEST_F(ProxyEnvironmentTest, TheEnvironmentDecidesBeforeTheSettingsAndTheLogTellsEither) {
  SystemProxy script;
  script.from = SystemProxy::From::kScript;
  script.script = "http://config.example.com/proxy.pac";
  SystemProxy scripted_proxy = script;
  scripted_proxy.proxies = "proxy.example.com:3128";
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    SystemProxy settings;
    const char* url;
    bool settings_asked;
    std::string proxy;  // what libcurl is told; empty: nothing
    std::string line;   // a part of the support log's line; empty: no line
  };
  const Case cases[] = {
      {"nothing set anywhere", {}, {}, "https://server.example.com/file", true, "", ""},
      {"the manual setting",
       {},
       manual("proxy.example.com:3128"),
       "https://server.example.com/file",
       true,
       "http://proxy.example.com:3128",
       "proxy for \"https://server.example.com/file\": \"http://proxy.example.com:3128\", from the "
       "system's proxy setting"},
      {"a host on the bypass list",
       {},
       manual("proxy.example.com:3128", "*.example.com"),
       "http://server.example.com/file",
       true,
       "",
       "no proxy for \"http://server.example.com/file\": its host is on the bypass list of the "
       "system's proxy setting"},
      {"a setting with no proxy for the scheme",
       {},
       manual("ftp=files.example.com:21"),
       "https://server.example.com/file",
       true,
       "",
       "the system's proxy setting names no usable proxy for https"},
      {"a setting with a password it cannot read",
       {},
       manual("someone:secret@proxy.example.com:3128"),
       "http://server.example.com/file",
       true,
       "",
       "the system's proxy setting names no usable proxy for http"},
      {"a script that says to connect directly",
       {},
       script,
       "https://server.example.com/file",
       true,
       "",
       "no proxy for \"https://server.example.com/file\": the configuration script "
       "\"http://config.example.com/proxy.pac\" says to connect directly"},
      {"a script's proxy for a loopback host",
       {},
       scripted_proxy,
       "http://127.0.0.1:8080/file",
       true,
       "http://proxy.example.com:3128",
       "\"http://proxy.example.com:3128\", from the configuration script "
       "\"http://config.example.com/proxy.pac\""},
      {"the scheme's variable, with credentials",
       {{"https_proxy", "http://someone:secret@env.example.com:8080"}},
       manual("proxy.example.com:3128"),
       "https://server.example.com/file",
       false,
       "",
       "proxy for \"https://server.example.com/file\": \"http://env.example.com:8080\", from the "
       "environment variable https_proxy"},
      {"its capitals",
       {{"HTTPS_PROXY", "env.example.com:8080"}},
       {},
       "https://s.example.com/f",
       false,
       "",
       "from the environment variable HTTPS_PROXY"},
      {"all_proxy",
       {{"all_proxy", "http://env.example.com:8080"}},
       {},
       "http://s.example.com/f",
       false,
       "",
       "from the environment variable all_proxy"},
      {"another scheme's variable",
       {{"http_proxy", "http://env.example.com:8080"}},
       manual("proxy.example.com:3128"),
       "https://server.example.com/file",
       true,
       "http://proxy.example.com:3128",
       "from the system's proxy setting"},
      {"no_proxy on top of the settings",
       {{"no_proxy", "server.example.com"}},
       manual("proxy.example.com:3128"),
       "https://server.example.com/file",
       true,
       "http://proxy.example.com:3128",
       "; hosts in no_proxy \"server.example.com\" go directly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : c.environment) setenv(name, value, 1);
    int asked = 0;
    const launcher::ProxyChoice choice = choose_proxy(c.url, [&](const std::string& url) {
      ++asked;
      EXPECT_EQ(url, c.url);
      return c.settings;
    });
    EXPECT_EQ(asked, c.settings_asked ? 1 : 0);
    EXPECT_EQ(choice.proxy, c.proxy);
    if (c.line.empty())
      EXPECT_EQ(choice.line, "");
    else
      EXPECT_NE(choice.line.find(c.line), std::string::npos) << choice.line;
    EXPECT_EQ(choice.line.find("secret"), std::string::npos) << choice.line;
    for (const auto& entry : c.environment) unsetenv(entry.first);
  }
}

// Real transfers to the test server, and whether they went through the
// real proxy.
class ProxyTransferTest : public ProxyEnvironmentTest {
 protected:
  ProxyTransferTest() { server_.set("/file", test_support::Reply{200, body_, {}}); }

  launcher::RunOptions with_settings(SystemProxy settings) const {
    launcher::RunOptions options = options_;
    options.system_proxy = [settings](const std::string&) { return settings; };
    return options;
  }

  const std::string body_ = patterned_body(100000);
  test_support::HttpTestServer server_;
  test_support::TestProxy proxy_;
};

TEST_F(ProxyTransferTest, AFileComesThroughTheProxyThatTheSettingsOrTheEnvironmentName) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::string> bypass;  // nothing: no settings
    bool through_proxy;
  };
  const std::string proxy = proxy_.address();
  const Case cases[] = {
      {"the settings, loopback not passed by", {}, "<-loopback>", true},
      {"the settings with the server on the bypass list", {}, "<-loopback>;127.0.0.1", false},
      {"the settings, loopback passed by as on Windows", {}, "", false},
      {"http_proxy", {{"http_proxy", proxy_.url()}}, std::nullopt, true},
      {"all_proxy over settings that pass the server by",
       {{"all_proxy", proxy_.url()}},
       "<-loopback>;127.0.0.1",
       true},
      {"no_proxy over the settings", {{"no_proxy", "127.0.0.1"}}, "<-loopback>", false},
      {"no_proxy over http_proxy",
       {{"http_proxy", proxy_.url()}, {"no_proxy", "127.0.0.1"}},
       std::nullopt,
       false},
  };
  const std::string url = server_.base_url() + "/file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
    const launcher::RunOptions options =
        c.bypass ? with_settings(manual(proxy, *c.bypass)) : options_;
    const std::size_t before = proxy_.requests().size();
    const auto stored = folder_ / "stored";
    std::filesystem::remove(stored);
    EXPECT_EQ(launcher::fetch_url(url.c_str(), stored.c_str(), nullptr, options),
              launcher::DownloadResult::kStored);
    EXPECT_EQ(test_support::file_content(stored), body_);
    const std::vector<std::string> requests = proxy_.requests();
    const std::vector<std::string> through(requests.begin() + static_cast<long>(before),
                                           requests.end());
    EXPECT_EQ(through, c.through_proxy ? std::vector<std::string>{"GET " + url}
                                       : std::vector<std::string>{});
    for (const auto& entry : c.environment) unsetenv(entry.first.c_str());
  }
}

TEST_F(ProxyTransferTest, RangesGoThroughTheProxyWithTheirHeaders) {
  test_support::Reply ranged{200, body_, {{"ETag", "\"one\""}}};
  ranged.ranges = true;
  server_.set("/file", ranged);
  launcher::RunOptions options = with_settings(manual(proxy_.address(), "<-loopback>"));
  launcher::RangeSession session(server_.base_url() + "/file", body_.size(), options);
  const auto span = folder_ / "span";
  ASSERT_EQ(session.fetch(10, 99, span.c_str()).end, launcher::RangeAnswer::End::kRange);
  EXPECT_EQ(test_support::file_content(span), body_.substr(10, 90));
  ASSERT_EQ(session.fetch(5000, 5999, span.c_str()).end, launcher::RangeAnswer::End::kRange);
  EXPECT_EQ(test_support::file_content(span), body_.substr(5000, 1000));
  EXPECT_EQ(proxy_.requests().size(), 2u);
  const std::vector<test_support::RequestRecord> log = server_.request_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].range, "bytes=5000-5999");
  EXPECT_EQ(log[1].if_range, "\"one\"");
}

// A secure URL is tunnelled, and the server's certificate is still checked
// at its end of the tunnel: the proxy cannot answer in its place.
TEST_F(ProxyTransferTest, ASecureUrlGoesThroughConnectAndItsCertificateIsStillChecked) {
  const TlsTestServer tls;
  const launcher::RunOptions options = with_settings(manual(proxy_.address(), "<-loopback>"));
  const std::string url = tls.base_url() + "/file";
  const auto stored = folder_ / "stored";
  const launcher::DownloadAttempt attempt =
      launcher::attempt_download(url.c_str(), stored.c_str(), nullptr, options);
  EXPECT_NE(attempt.result, launcher::DownloadResult::kStored);
  EXPECT_FALSE(attempt.transient) << attempt.failure;
  EXPECT_FALSE(std::filesystem::exists(stored));
  const std::string host_and_port = tls.base_url().substr(std::string("https://").size());
  EXPECT_EQ(proxy_.requests(), std::vector<std::string>{"CONNECT " + host_and_port});
}

}  // namespace
}  // namespace download_test
