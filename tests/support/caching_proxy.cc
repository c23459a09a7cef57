#include "caching_proxy.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "file_content.h"
#include "http_test_server_io.h"
#include "test_data.h"

namespace test_support {

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 15s;
constexpr int kStartAttempts = 3;
// The user Debian's squid runs as, which it takes when started as root.
constexpr const char* kSquidUser = "proxy";

bool is_program(const fs::path& path) {
  return ::access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path);
}

// Squid as root switches to kSquidUser before it opens its logs, so the
// folder it writes in must be that user's.
std::string hand_folder_over(const fs::path& folder) {
  if (::geteuid() != 0)
    return "";
  const passwd* user = ::getpwnam(kSquidUser);
  if (user == nullptr)
    throw std::runtime_error(std::string("squid runs as root only as user ") + kSquidUser +
                             ", and there is none");
  if (::chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0)
    throw std::system_error(errno, std::generic_category(), "chown " + folder.string());
  return std::string("cache_effective_user ") + kSquidUser;
}

// Where Debian puts squid's helpers that check a logon.
constexpr const char* kBasicHelper = "/usr/lib/squid/basic_ncsa_auth";
constexpr const char* kNtlmHelper = "/usr/lib/squid/ntlm_fake_auth";

// The password file of Basic, in the form Apache's htpasswd writes.
fs::path write_passwords(const fs::path& folder, const ProxyLogonDemand& logon) {
  const fs::path hashed = folder / "hashed.txt";
  Subprocess openssl({"openssl", "passwd", "-apr1", logon.password},
                     SpawnOptions().writing(hashed));
  if (openssl.wait(10s) != exited(0))
    throw std::runtime_error("openssl passwd failed");
  const fs::path passwords = folder / "passwords.txt";
  std::ofstream(passwords) << logon.user << ":" << file_content(hashed).value_or("");
  fs::remove(hashed);
  return passwords;
}

// squid's lines that let a request through only with the logon demanded.
std::vector<std::string> access_lines(const fs::path& folder, const ProxyLogonDemand& logon) {
  using Scheme = ProxyLogonDemand::Scheme;
  if (logon.scheme == Scheme::kNone)
    return {"http_access allow localhost", "http_access deny all"};
  std::vector<std::string> lines;
  if (logon.scheme == Scheme::kBasic) {
    lines = {"auth_param basic program " + std::string(kBasicHelper) + " " +
                 write_passwords(folder, logon).string(),
             "auth_param basic children 1", "auth_param basic realm brindeltest"};
  } else {
    lines = {"auth_param ntlm program " + std::string(kNtlmHelper), "auth_param ntlm children 1"};
  }
  lines.insert(lines.end(), {"acl logged_on proxy_auth REQUIRED",
                             "http_access allow localhost logged_on", "http_access deny all"});
  return lines;
}

// A configuration as a site runs squid, but for what only a test needs: no
// disk cache, files of its own, a prompt stop, and no helper processes but
// those that check a logon.
void write_configuration(const fs::path& folder, int port, const std::string& user_line,
                         const std::vector<std::string>& access, bool names_users) {
  const std::string f = folder.string();
  std::vector<std::string> lines = {"http_port 127.0.0.1:" + std::to_string(port)};
  lines.insert(lines.end(), access.begin(), access.end());
  lines.insert(lines.end(), {
                                user_line,
                                "cache_mem 32 MB",
                                "maximum_object_size_in_memory 16 MB",
                                "refresh_pattern . 1440 100% 10080",
                                names_users ? "logformat results %Ss/%>Hs %rm %ru %un"
                                            : "logformat results %Ss/%>Hs %rm %ru",
                                "access_log stdio:" + f + "/access.log results",
                                "cache_log " + f + "/cache.log",
                                "cache_store_log none",
                                "pid_filename " + f + "/squid.pid",
                                "coredump_dir " + f,
                                "netdb_filename none",
                                "pinger_enable off",
                                "shutdown_lifetime 0 seconds",
                                "visible_hostname localhost",
                            });
  std::ofstream configuration(folder / "squid.conf");
  for (const std::string& line : lines) configuration << line << "\n";
}

// Squid names its shared memory segments after the service name, in the
// same place for every squid of the machine: each proxy takes a name of its
// own, so that proxies of tests running at once never meet, and what one
// leaves behind can be removed by name.
std::string service_name(int port) {
  static std::atomic<int> made{0};
  return "brindeltest" + std::to_string(::getpid()) + "n" + std::to_string(++made) + "p" +
         std::to_string(port);
}

// The shared memory segments of squid `service`, which it removes only when
// it stops by itself.
void remove_segments(const std::string& service) {
  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator("/dev/shm", error)) {
    if (item.path().filename().string().rfind(service + "-", 0) == 0)
      fs::remove(item.path(), error);
  }
}

}  // namespace

fs::path CachingProxy::program() {
  std::string_view path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  while (!path.empty()) {
    const std::string_view::size_type colon = path.find(':');
    const fs::path candidate = fs::path(std::string(path.substr(0, colon))) / "squid";
    if (!candidate.parent_path().empty() && is_program(candidate))
      return candidate;
    path = colon == std::string_view::npos ? "" : path.substr(colon + 1);
  }
  const fs::path debian = "/usr/sbin/squid";
  return is_program(debian) ? debian : fs::path();
}

CachingProxy::CachingProxy(const ProxyLogonDemand& logon) {
  const fs::path squid = program();
  if (squid.empty())
    throw std::runtime_error("squid is not installed");
  const std::vector<std::string> access = access_lines(folder_.path(), logon);
  const std::string user_line = hand_folder_over(folder_.path());
  const fs::path output = folder_.path() / "output.txt";
  for (int attempt = 0; attempt < kStartAttempts && !process_; ++attempt) {
    port_ = free_loopback_port();
    write_configuration(folder_.path(), port_, user_line, access,
                        logon.scheme != ProxyLogonDemand::Scheme::kNone);
    service_ = service_name(port_);
    // -N: in the foreground, one process, which the Subprocess owns.
    auto process = std::make_unique<Subprocess>(
        std::vector<std::string>{squid.string(), "-N", "-n", service_, "-f",
                                 (folder_.path() / "squid.conf").string()},
        SpawnOptions().writing(output, true));
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (process->running() && !accepts_on_loopback(port_) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    if (process->running() && accepts_on_loopback(port_)) {
      process_ = std::move(process);
    } else {
      process->kill_group();
      remove_segments(service_);
    }
  }
  if (!process_) {
    throw std::runtime_error("squid did not start: " + file_content(output).value_or("") +
                             file_content(folder_.path() / "cache.log").value_or(""));
  }
}

// Squid takes two seconds to stop on SIGTERM however short its
// shutdown_lifetime, and a memory cache has nothing to save; what it would
// have removed on the way out goes here.
CachingProxy::~CachingProxy() {
  process_->kill_group();
  remove_segments(service_);
}

std::string CachingProxy::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> CachingProxy::results() const {
  return lines_of(file_content(folder_.path() / "access.log").value_or(""));
}

}  // namespace test_support
