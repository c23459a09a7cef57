// The test server itself, seen from a raw socket client, so the bytes on the
// wire are checked rather than a client library's reading of them.
#include "http_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {
namespace {

// A blocking client socket connected to the port of `url`; -1 and errno set
// when the connection failed.
int connect_to(const std::string& url) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval limit{5, 0};  // a hung server fails the test instead of blocking it
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // close() may change errno, and RefusedUrlRefusesConnections reads it after this function has
    // returned.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Reads until the server closes (returns true) or `limit` bytes have arrived.
bool read_until_close(int fd, std::string& received, std::size_t limit = std::string::npos) {
  char buffer[4096];
  // The limit is tested between reads, so `received` may end up to 4095 bytes past it. Bytes are
  // appended, which lets a second call carry on where the first stopped.
  while (received.size() < limit) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    // Zero is the server's orderly end of stream. A reset, or a receive that times out after five
    // seconds, gives false, with what had arrived still in `received`.
    if (got <= 0)
      return got == 0;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return false;
}

// Writes a whole GET request with one send and leaves the reply for the caller to read. Each line
// in `extra_headers` must bring its own CRLF, as the blank line that ends the head follows
// directly.
std::string get(int fd, const std::string& path, const std::string& extra_headers = "") {
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
  EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  return request;
}

struct WireCase {
  const char* name;
  Reply reply;
  const char* expected;  // the whole response, up to the server's close
};

TEST(HttpTestServer, SendsExactlyWhatTheReplyAsks) {
  // The cut-off case sends half of its body, 8 / 2 = 4 bytes, while Content-Length still says 8.
  // The trickle case at 200 bytes a second goes out in slices of 200 * 50 / 1000 = 10 bytes, so
  // its 20 bytes take two slices with a 50 ms pause after each.
  const WireCase cases[] = {
      {"plain",
       {200, "hello", {}, Reply::Fault::kNone, 0},
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"},
      {"redirect",
       {302, "moved", {{"Location", "/b"}}, Reply::Fault::kNone, 0},
       "HTTP/1.1 302 Found\r\nContent-Length: 5\r\nConnection: close\r\nLocation: /b\r\n\r\nmoved"},
      {"cut off",
       {200, "abcdefgh", {}, Reply::Fault::kCutOff, 0},
       "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nabcd"},
      {"trickle",
       {200, "0123456789abcdefghij", {}, Reply::Fault::kNone, 200},
       "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nConnection: close\r\n\r\n0123456789abcdefghij"},
  };
  HttpTestServer server;
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.set("/file", c.reply);
    const int fd = connect_to(server.base_url());
    ASSERT_GE(fd, 0);
    get(fd, "/file");
    std::string received;
    EXPECT_TRUE(read_until_close(fd, received));
    EXPECT_EQ(received, c.expected);
    close(fd);
  }
}

Reply ranged(std::string body, bool ranges = true) {
  Reply reply{200, std::move(body), {{"ETag", "\"v1\""}}, Reply::Fault::kNone, 0};
  reply.ranges = ranges;
  return reply;
}

// What a Range request gets, byte for byte, and what the log keeps of it.
TEST(HttpTestServer, AnswersRangesAsTheReplyAsks) {
  Reply cut = ranged("0123456789");
  // The cut applies to the body left after the range is taken: "bytes=3-" leaves seven bytes, so
  // Content-Length is 7 and only "3456" goes out.
  cut.cut_after_bytes = 4;
  // There is no ETag here, so a 206 can only come from the date comparison.
  Reply last_modified{200,
                      "0123456789",
                      {{"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}},
                      Reply::Fault::kNone,
                      0};
  last_modified.ranges = true;
  struct Case {
    const char* name;
    Reply reply;
    const char* headers;  // of the request
    const char* expected;
    int status;
    // What went out, not what Content-Length promised: 4 in both cut cases.
    std::size_t body_bytes;
  };
  // The closed range has a lower-case name and spaces around its value, which parse_request_head()
  // must undo. "bytes=-3" has no digit before the dash, so parse_range() refuses it and the whole
  // body goes out. In a body of ten the last position is 9, so "bytes=10-" is the first start to
  // get 416.
  const std::vector<Case> cases = {
      {"the rest", ranged("0123456789"), "Range: bytes=6-\r\nIf-Range: \"v1\"\r\n",
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\nConnection: close\r\n"
       "ETag: \"v1\"\r\nContent-Range: bytes 6-9/10\r\n\r\n6789",
       206, 4},
      {"a closed range, no If-Range", ranged("0123456789"), "range:  bytes=2-3 \r\n",
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 2\r\nConnection: close\r\n"
       "ETag: \"v1\"\r\nContent-Range: bytes 2-3/10\r\n\r\n23",
       206, 2},
      {"If-Range by date", last_modified,
       "Range: bytes=8-\r\nIf-Range: Tue, 01 Dec 2026 10:00:00 GMT\r\n",
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 2\r\nConnection: close\r\n"
       "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\nContent-Range: bytes 8-9/10\r\n\r\n89",
       206, 2},
      {"another validator: the whole file", ranged("0123456789"),
       "Range: bytes=6-\r\nIf-Range: \"v0\"\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\nETag: \"v1\"\r\n\r\n"
       "0123456789",
       200, 10},
      {"no range support", ranged("0123456789", false), "Range: bytes=6-\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\nETag: \"v1\"\r\n\r\n"
       "0123456789",
       200, 10},
      {"a range of another form", ranged("0123456789"), "Range: bytes=-3\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\nETag: \"v1\"\r\n\r\n"
       "0123456789",
       200, 10},
      {"beyond the end", ranged("0123456789"), "Range: bytes=10-\r\n",
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n"
       "ETag: \"v1\"\r\nContent-Range: bytes */10\r\n\r\n",
       416, 0},
      {"cut after four bytes", cut, "",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n"
       "Connection: close\r\nETag: \"v1\"\r\n\r\n0123",
       200, 4},
      {"cut after four bytes of the rest", cut, "Range: bytes=3-\r\n",
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 7\r\nConnection: close\r\n"
       "ETag: \"v1\"\r\nContent-Range: bytes 3-9/10\r\n\r\n3456",
       206, 4},
  };
  HttpTestServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_requests();
    server.set("/file", c.reply);
    const int fd = connect_to(server.base_url());
    ASSERT_GE(fd, 0);
    get(fd, "/file", c.headers);
    std::string received;
    EXPECT_TRUE(read_until_close(fd, received));
    EXPECT_EQ(received, c.expected);
    close(fd);
    // send_all() corrects its count before linger() half-closes, so after reading to the close the
    // body count no longer changes.
    const std::vector<RequestRecord> log = server.request_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/file");
    EXPECT_EQ(log[0].status, c.status);
    EXPECT_EQ(log[0].body_bytes_sent, c.body_bytes);
  }
}

TEST(HttpTestServer, LogsRangeAndIfRangeAndSetNextGoesFirstOnce) {
  HttpTestServer server;
  server.set("/f", ranged("abcdef"));
  // 503 is not in reason_phrase()'s table, so its status line ends in "Status".
  server.set_next("/f", Reply{503, "busy", {}, Reply::Fault::kNone, 0});
  std::vector<std::string> starts;
  for (const char* headers :
       {"Range: bytes=2-\r\nIf-Range: \"v1\"\r\n", "Range: bytes=2-\r\n", ""}) {
    const int fd = connect_to(server.base_url());
    get(fd, "/f", headers);
    std::string received;
    EXPECT_TRUE(read_until_close(fd, received));
    starts.push_back(received.substr(0, received.find("\r\n")));
    close(fd);
  }
  // The one-off reply goes first although that request has a valid range; the second request gets
  // a part, and the third, without a Range, the whole body.
  EXPECT_EQ(starts, (std::vector<std::string>{"HTTP/1.1 503 Status", "HTTP/1.1 206 Partial Content",
                                              "HTTP/1.1 200 OK"}));
  const std::vector<RequestRecord> log = server.request_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].range, "bytes=2-");
  EXPECT_EQ(log[0].if_range, "\"v1\"");
  EXPECT_EQ(log[1].if_range, "");
  EXPECT_EQ(log[2].range, "");
  EXPECT_EQ(log[1].body_bytes_sent, 4u);
  EXPECT_EQ(log[2].body_bytes_sent, 6u);
}

TEST(HttpTestServer, UnknownAndRemovedPathsAnswer404AndRequestsAreKeptInOrder) {
  HttpTestServer server;
  server.set("/a", Reply{200, "a", {}, Reply::Fault::kNone, 0});
  server.remove("/a");
  for (const char* path : {"/a", "/b"}) {
    const int fd = connect_to(server.base_url());
    get(fd, path);
    std::string received;
    EXPECT_TRUE(read_until_close(fd, received));
    // Searching back from position 0 can only match at the start, so this checks the status line
    // and leaves the rest of the 404 open.
    EXPECT_EQ(received.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << received;
    close(fd);
  }
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/a", "/b"}));
  server.clear_requests();
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpTestServer, StopsWhileAReplyStallsOrTrickles) {
  // Neither reply ends by itself in time: the stall waits for the stop signal after 4 bytes, and
  // 10 bytes a second gives slices of one byte 100 ms apart, so 100000 bytes would take about
  // 10000 seconds.
  for (const Reply& reply : {Reply{200, "abcdefgh", {}, Reply::Fault::kStall, 0},
                             Reply{200, std::string(100000, 'x'), {}, Reply::Fault::kNone, 10}}) {
    auto server = std::make_unique<HttpTestServer>();
    server->set("/slow", reply);
    const int fd = connect_to(server->base_url());
    get(fd, "/slow");
    // The first reply's head is 57 bytes, so reaching 60 takes body bytes as well: its 4 bring the
    // total to 61.
    std::string received;
    // The head and the first bytes of the body are out; the rest is not.
    ASSERT_FALSE(read_until_close(fd, received, 60));
    // Destroys the server while the reply is still under way; the connection must then end in
    // order, not by a reset or a timeout.
    server.reset();
    EXPECT_TRUE(read_until_close(fd, received)) << "the server did not close the connection";
    EXPECT_LT(received.size(), 60 + reply.body.size());
    close(fd);
  }
}

TEST(HttpTestServer, RefusedUrlRefusesConnections) {
  const std::string url = refused_url();
  EXPECT_EQ(url, refused_url());
  // The connection is expected to fail, so there is no descriptor to close.
  EXPECT_EQ(connect_to(url), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
}

}  // namespace
}  // namespace test_support
