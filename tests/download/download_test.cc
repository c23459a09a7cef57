// The download against real servers on 127.0.0.1: what the call returns
// (whether the server answered at all, and why it failed, too), what the
// target file holds afterwards, that it prints nothing, and that it leaves no
// temporary file and no descriptor behind.
#include "download.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "download_fixture.h"
#include "file_content.h"
#include "http_test_server.h"
#include "tls_test_server.h"

namespace download_test {
namespace {

using test_support::file_content;
using test_support::HttpTestServer;
using test_support::refused_url;
using test_support::Reply;

constexpr char kName[] = "/Halvory-Win32.zip";
const std::string kEarlier = "the earlier, longer content of this file\n";

using Fault = Reply::Fault;
using launcher::DownloadResult;
constexpr DownloadResult kStored = DownloadResult::kStored;
constexpr DownloadResult kNoAnswer = DownloadResult::kNoAnswer;
constexpr DownloadResult kFailed = DownloadResult::kFailed;

// Where the URL of a case points.
enum class Source {
  kServer,          // the HTTP test server, with the case's reply at kName
  kRefused,         // a port where nothing listens
  kSilentListener,  // a port that accepts connections but never answers
  kUnresolvable,    // a host name that cannot resolve
  kSelfSignedTls,   // an https server with a self-signed certificate
};

struct Case {
  const char* name;
  Source source;
  Reply reply;
  std::optional<std::string> earlier;  // the target's content before the call
  DownloadResult result;
  const char* diagnostic;  // part of the reason a failed call gives
  // Short only where a case is about stalling: sanitizer builds can take
  // longer than that for a TLS handshake.
  std::chrono::milliseconds stall = std::chrono::seconds(20);
};

Reply answer(int status, std::string body, Fault fault = Fault::kNone, std::size_t rate = 0) {
  return Reply{status, std::move(body), {}, fault, rate};
}

Reply redirect(std::string body) {
  return Reply{302, std::move(body), {{"Location", "/elsewhere"}}, Fault::kNone, 0};
}

const std::vector<Case>& cases() {
  const std::chrono::milliseconds short_stall(500);
  const std::string large = patterned_body(24 * 1024 * 1024 + 7);
  const std::string half_mebibyte = patterned_body(512 * 1024);
  // clang-format off
  static const std::vector<Case> all = {
    {"200", Source::kServer, answer(200, "survey package\n"), {}, kStored, ""},
    {"large body in many pieces", Source::kServer, answer(200, large), kEarlier, kStored, ""},
    {"trickled body in many pieces", Source::kServer,
     answer(200, patterned_body(600), Fault::kNone, 2000), {}, kStored, ""},
    {"slow but moving for longer than the stall time-out", Source::kServer,
     answer(200, patterned_body(2400), Fault::kNone, 2000), kEarlier, kStored, "", short_stall},
    {"shorter than the earlier file", Source::kServer, answer(200, "new\n"), kEarlier, kStored, ""},
    {"empty 200", Source::kServer, answer(200, ""), {}, kStored, ""},
    {"empty 200 over an earlier file", Source::kServer, answer(200, ""), kEarlier, kStored, ""},
    {"404", Source::kServer, answer(404, "no such file\n"), {}, kFailed, "404"},
    {"404 over an earlier file", Source::kServer, answer(404, "no such file\n"), kEarlier,
     kFailed, "404"},
    {"500 over an earlier file", Source::kServer, answer(500, "broken\n"), kEarlier, kFailed,
     "500"},
    {"302 with a body", Source::kServer, redirect("moved\n"), {}, kFailed, "302"},
    {"302 with a body over an earlier file", Source::kServer, redirect("moved\n"), kEarlier,
     kFailed, "302"},
    {"302 without a body", Source::kServer, redirect(""), kEarlier, kFailed, "302"},
    {"body cut off half-way", Source::kServer, answer(200, half_mebibyte, Fault::kCutOff), kEarlier,
     kFailed, "closed"},
    {"body stalls half-way", Source::kServer, answer(200, half_mebibyte, Fault::kStall), kEarlier,
     kFailed, "no data arrived", short_stall},
    // No status line ever came back from these.
    {"connection refused", Source::kRefused, {}, kEarlier, kNoAnswer, "127.0.0.1"},
    {"server accepts and never answers", Source::kSilentListener, {}, kEarlier, kNoAnswer,
     "no data arrived", short_stall},
    {"host name does not resolve", Source::kUnresolvable, {}, kEarlier, kNoAnswer, "no-such-host"},
    {"self-signed certificate", Source::kSelfSignedTls, {}, kEarlier, kNoAnswer, "certificate"},
  };
  // clang-format on
  return all;
}

// A socket that listens on 127.0.0.1 but never accepts: the kernel completes
// the handshake, and then nothing ever comes back.
class SilentListener {
 public:
  SilentListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~SilentListener() { close(fd_); }
  const std::string& url() const { return url_; }

 private:
  int fd_;
  std::string url_;
};

class DownloadCases : public DownloadTest {
 protected:
  static void SetUpTestSuite() { refused_url(); }  // its socket lives on; open it before counting

  // Runs the case against its own servers, all stopped again before return.
  launcher::DownloadAttempt run(const Case& c, const std::string& target, std::string& printed,
                                std::vector<std::string>& requests) {
    HttpTestServer server;
    server.set(kName, c.reply);
    SilentListener silent;
    std::optional<TlsTestServer> tls;
    launcher::RunOptions options = options_;
    options.timeouts.stall = c.stall;
    std::string url;
    switch (c.source) {
      case Source::kServer:
        url = server.base_url();
        break;
      case Source::kRefused:
        url = refused_url();
        break;
      case Source::kSilentListener:
        url = silent.url();
        break;
      case Source::kUnresolvable:
        url = "http://no-such-host.invalid";
        break;
      case Source::kSelfSignedTls:
        url = tls.emplace().base_url();
        break;
    }
    url += kName;
    ::testing::internal::CaptureStderr();
    const launcher::DownloadAttempt attempt =
        launcher::attempt_download(url.c_str(), target.c_str(), nullptr, options);
    printed = ::testing::internal::GetCapturedStderr();
    requests = server.requests();
    return attempt;
  }
};

TEST_F(DownloadCases, StoresOnlyACompleteSuccessfulBody) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path target = folder_ / "Halvory-Win32.zip";
    std::filesystem::remove(target);
    if (c.earlier)
      write_whole(target, *c.earlier);
    const int descriptors_before = open_descriptor_count();

    std::string printed;
    std::vector<std::string> requests;
    const launcher::DownloadAttempt attempt = run(c, target.string(), printed, requests);
    EXPECT_EQ(attempt.result, c.result);
    const bool stores = c.result == kStored;

    EXPECT_EQ(open_descriptor_count(), descriptors_before);
    const bool replaced = stores && !c.reply.body.empty();
    EXPECT_EQ(file_content(target), replaced ? c.reply.body : c.earlier);
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}),
              std::filesystem::exists(target) ? 1 : 0);
    if (c.source == Source::kServer) {
      EXPECT_EQ(requests, std::vector<std::string>{kName}) << "redirects are not followed";
    }
    EXPECT_EQ(printed, "") << "a failure is told in the result only";
    if (stores) {
      EXPECT_EQ(attempt.failure, "");
    } else {
      EXPECT_NE(attempt.failure.find(c.diagnostic), std::string::npos) << attempt.failure;
    }
  }
}

TEST_F(DownloadTest, OverwritesATemporaryFileLeftByAKilledRun) {
  HttpTestServer server;
  server.set(kName, Reply{200, "complete\n", {}, Fault::kNone, 0});
  const std::filesystem::path target = folder_ / "Halvory-Win32.zip";
  write_whole(target.string() + ".part", patterned_body(4096));
  EXPECT_TRUE(download_file((server.base_url() + kName).c_str(), target.c_str(), options_));
  EXPECT_EQ(file_content(target), "complete\n");
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
}

}  // namespace
}  // namespace download_test
