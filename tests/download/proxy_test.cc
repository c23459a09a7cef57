// The way each transfer takes to its server: the system's proxy settings in
// their own notation, the environment variables libcurl honours, and real
// transfers through a real proxy (tinyproxy) on 127.0.0.1; and the logon
// given to a real proxy (squid) that asks for one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "caching_proxy.h"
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
  SystemProxy detected_proxy;
  detected_proxy.from = SystemProxy::From::kDetected;
  detected_proxy.proxies = "proxy.example.com:3128";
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
       "system's proxy setting, logon: the participant's Windows logon by Negotiate or NTLM, if "
       "it asks"},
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
       "environment variable https_proxy, logon: Basic with the name and password in its "
       "address"},
      {"its capitals",
       {{"HTTPS_PROXY", "env.example.com:8080"}},
       {},
       "https://s.example.com/f",
       false,
       "",
       "from the environment variable HTTPS_PROXY, logon: none"},
      {"all_proxy",
       {{"all_proxy", "http://env.example.com:8080"}},
       {},
       "http://s.example.com/f",
       false,
       "",
       "from the environment variable all_proxy"},
      {"a detected script's proxy",
       {},
       detected_proxy,
       "https://server.example.com/file",
       true,
       "http://proxy.example.com:3128",
       "\"http://proxy.example.com:3128\", from the configuration script found by automatic "
       "detection, logon: none"},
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

// The logon offered to a proxy that asks for one, through squid with its
// own helpers: Basic against a password file, and NTLM by its test helper,
// which takes any name a client that speaks NTLM sends. A refused logon is
// final and counts as no answer from the server.
class ProxyLogonTest : public ProxyEnvironmentTest {
 protected:
  ProxyLogonTest() { server_.set("/file", test_support::Reply{200, body_, {}}); }

  struct Ended {
    launcher::DownloadAttempt attempt;
    std::vector<std::string> results;  // the proxy's, of this transfer only
  };

  // The proxy's results once it has logged a request it answered with
  // `status`.
  using Logged = std::function<bool(const std::vector<std::string>&)>;
  static Logged answered(const std::string& status) {
    return [status](const std::vector<std::string>& results) {
      return std::any_of(results.begin(), results.end(), [&](const std::string& line) {
        return line.find("/" + status + " ") != std::string::npos;
      });
    };
  }

  // One attempt at `url` through `proxy`, with `settings` and `variable`,
  // after which the proxy's results are as `logged` waits for.
  Ended attempt(
      const test_support::CachingProxy& proxy, const std::string& url,
      const std::optional<SystemProxy>& settings, const std::string& variable,
      const Logged& logged = [](const std::vector<std::string>& results) {
        return !results.empty();
      }) {
    launcher::RunOptions options = options_;
    if (settings)
      options.system_proxy = [settings](const std::string&) { return *settings; };
    const std::string scheme = url.substr(0, url.find(':'));
    if (!variable.empty())
      setenv((scheme + "_proxy").c_str(), variable.c_str(), 1);
    const std::size_t before = proxy.results().size();
    const auto stored = folder_ / "stored";
    std::filesystem::remove(stored);
    Ended ended{launcher::attempt_download(url.c_str(), stored.c_str(), nullptr, options), {}};
    unsetenv((scheme + "_proxy").c_str());
    // Squid logs a request once it is done with it, which may be after the
    // client has its answer; its start's probes, which asked nothing, are
    // logged as late.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      const std::vector<std::string> results = proxy.results();
      ended.results.clear();
      std::copy_if(results.begin() + static_cast<long>(before), results.end(),
                   std::back_inserter(ended.results),
                   [](const std::string& line) { return line.rfind("NONE_NONE/", 0) != 0; });
      if (!logged(ended.results))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (!logged(ended.results) && std::chrono::steady_clock::now() < deadline);
    if (ended.attempt.result == launcher::DownloadResult::kStored) {
      EXPECT_EQ(test_support::file_content(stored), body_);
    }
    return ended;
  }

  // Settings of kind `from` whose proxy is `proxy`, loopback not passed by.
  static SystemProxy settings_naming(const test_support::CachingProxy& proxy,
                                     SystemProxy::From from) {
    SystemProxy settings = manual(proxy.address(), "<-loopback>");
    settings.from = from;
    if (from == SystemProxy::From::kScript)
      settings.script = "http://127.0.0.1:9/proxy.pac";
    return settings;
  }

  static void expect_refused(const Ended& ended, const char* scheme) {
    EXPECT_EQ(ended.attempt.result, launcher::DownloadResult::kNoAnswer) << ended.attempt.failure;
    EXPECT_EQ(ended.attempt.status, 407);
    EXPECT_FALSE(ended.attempt.transient) << "a refused logon is not offered again";
    EXPECT_NE(ended.attempt.failure.find("HTTP 407"), std::string::npos) << ended.attempt.failure;
    EXPECT_NE(ended.attempt.failure.find(std::string("by ") + scheme), std::string::npos)
        << ended.attempt.failure;
  }

  const std::string body_ = patterned_body(100000);
  test_support::HttpTestServer server_;
};

TEST_F(ProxyLogonTest, BasicTakesTheNameAndPasswordInTheEnvironmentsAddress) {
  // A password that an address must encode: a blank, a colon and an at.
  const test_support::CachingProxy proxy(
      {test_support::ProxyLogonDemand::Scheme::kBasic, "alice", "open s3same:@"});
  const std::string with = "http://alice:open%20s3same%3A%40@" + proxy.address();
  const std::string url = server_.base_url() + "/file";
  struct Case {
    const char* name;
    std::string variable;
    std::optional<SystemProxy> settings;
    bool through;
    const char* offered;  // the name the proxy was offered; "-": none
  };
  const Case cases[] = {
      {"the right name and password", with, std::nullopt, true, "alice"},
      {"the right ones, over settings naming the proxy", with,
       settings_naming(proxy, SystemProxy::From::kManual), true, "alice"},
      {"a wrong password", "http://alice:open%20s3same@" + proxy.address(), std::nullopt, false,
       "alice"},
      {"another name", "http://bob:open%20s3same%3A%40@" + proxy.address(), std::nullopt, false,
       "bob"},
      {"no name at all", "http://" + proxy.address(), std::nullopt, false, "-"},
      // The settings' proxy is offered the system's logon, which Basic is not.
      {"settings naming the proxy", "", settings_naming(proxy, SystemProxy::From::kManual), false,
       "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended ended = attempt(proxy, url, c.settings, c.variable);
    if (c.through) {
      EXPECT_EQ(ended.attempt.result, launcher::DownloadResult::kStored) << ended.attempt.failure;
      EXPECT_EQ(ended.results, std::vector<std::string>{"TCP_MISS/200 GET " + url + " alice"});
    } else {
      expect_refused(ended, "Basic");
      // Once: a refused logon is not offered again.
      EXPECT_EQ(ended.results,
                std::vector<std::string>{"TCP_DENIED/407 GET " + url + " " + c.offered});
    }
    EXPECT_EQ(ended.attempt.failure.find("s3same"), std::string::npos) << ended.attempt.failure;
  }
}

// A secure URL's tunnel is asked for with the same logon; the tunnel that
// opens leads to a test certificate the launcher does not trust.
TEST_F(ProxyLogonTest, TheTunnelOfASecureUrlTakesTheSameLogon) {
  const test_support::CachingProxy proxy(
      {test_support::ProxyLogonDemand::Scheme::kBasic, "alice", "right"});
  const TlsTestServer tls;
  const std::string url = tls.base_url() + "/file";
  const std::string host_and_port = tls.base_url().substr(std::string("https://").size());

  const Ended opened = attempt(proxy, url, std::nullopt, "http://alice:right@" + proxy.address());
  EXPECT_NE(opened.attempt.status, 407) << opened.attempt.failure;
  EXPECT_NE(opened.attempt.result, launcher::DownloadResult::kStored);
  EXPECT_EQ(opened.results,
            std::vector<std::string>{"TCP_TUNNEL/200 CONNECT " + host_and_port + " alice"});

  const Ended refused = attempt(proxy, url, std::nullopt, "http://alice:wrong@" + proxy.address());
  expect_refused(refused, "Basic");
  EXPECT_EQ(refused.results,
            std::vector<std::string>{"TCP_DENIED/407 CONNECT " + host_and_port + " alice"});
}

// Libcurl answers NTLM with the system's logon where the settings name the
// proxy (here its own NTLM with an empty name, which squid's test helper
// takes); a proxy of automatic detection, or of the environment, never gets
// it.
TEST_F(ProxyLogonTest, OnlyAProxyOfTheParticipantsOwnSettingsGetsTheSystemLogon) {
  const test_support::CachingProxy proxy({test_support::ProxyLogonDemand::Scheme::kNtlm, {}, {}});
  const std::string url = server_.base_url() + "/file";
  struct Case {
    const char* name;
    std::optional<SystemProxy> settings;
    std::string variable;
    bool through;
  };
  const Case cases[] = {
      {"the manual proxy", settings_naming(proxy, SystemProxy::From::kManual), "", true},
      {"a script the settings name", settings_naming(proxy, SystemProxy::From::kScript), "", true},
      {"a script automatic detection found", settings_naming(proxy, SystemProxy::From::kDetected),
       "", false},
      {"the environment's proxy", std::nullopt, "http://" + proxy.address(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // NTLM logs a connection on in two refused requests, the scheme and a
    // challenge; a connection kept from an earlier case is on already.
    const Ended ended =
        attempt(proxy, url, c.settings, c.variable, answered(c.through ? "200" : "407"));
    if (c.through) {
      EXPECT_EQ(ended.attempt.result, launcher::DownloadResult::kStored) << ended.attempt.failure;
      ASSERT_FALSE(ended.results.empty());
      EXPECT_EQ(ended.results.back().rfind("TCP_MISS/200 GET " + url + " ", 0), 0u)
          << ended.results.back();
      EXPECT_NE(ended.results.back(), "TCP_MISS/200 GET " + url + " -");
    } else {
      expect_refused(ended, "NTLM");
      EXPECT_EQ(ended.results, std::vector<std::string>{"TCP_DENIED/407 GET " + url + " -"});
    }
  }
}

// libcurl quotes an address it cannot use, as written: its password stays
// out of what the launcher logs, for a whole file and for a range alike.
TEST_F(ProxyLogonTest, AnAddressThatCannotBeUsedIsToldWithoutItsPassword) {
  const std::string url = server_.base_url() + "/file";
  for (const char* variable : {"ftp://alice:pw0rd@127.0.0.1:1", "gopher://alice:pw0rd@127.0.0.1",
                               "http://alice:pw0rd@[bad", "http://alice:pw0rd@127.0.0.1:99999"}) {
    SCOPED_TRACE(variable);
    setenv("http_proxy", variable, 1);
    const auto stored = folder_ / "stored";
    const launcher::DownloadAttempt attempt =
        launcher::attempt_download(url.c_str(), stored.c_str(), nullptr, options_);
    launcher::RangeSession session(url, body_.size(), options_);
    const launcher::RangeAnswer range = session.fetch(0, 9, stored.c_str());
    unsetenv("http_proxy");
    for (const std::string& failure : {attempt.failure, range.failure}) {
      EXPECT_NE(failure.find("Unsupported proxy"), std::string::npos) << failure;
      EXPECT_EQ(failure.find("pw0rd"), std::string::npos) << failure;
    }
    EXPECT_NE(attempt.result, launcher::DownloadResult::kStored);
    EXPECT_EQ(range.end, launcher::RangeAnswer::End::kFailed);
  }
  EXPECT_EQ(server_.requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace download_test
