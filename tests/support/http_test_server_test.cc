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
  while (received.size() < limit) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
      return got == 0;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return false;
}

std::string get(int fd, const std::string& path) {
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  return request;
}

struct WireCase {
  const char* name;
  Reply reply;
  const char* expected;  // the whole response, up to the server's close
};

TEST(HttpTestServer, SendsExactlyWhatTheReplyAsks) {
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

TEST(HttpTestServer, UnknownAndRemovedPathsAnswer404AndRequestsAreKeptInOrder) {
  HttpTestServer server;
  server.set("/a", Reply{200, "a", {}, Reply::Fault::kNone, 0});
  server.remove("/a");
  for (const char* path : {"/a", "/b"}) {
    const int fd = connect_to(server.base_url());
    get(fd, path);
    std::string received;
    EXPECT_TRUE(read_until_close(fd, received));
    EXPECT_EQ(received.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << received;
    close(fd);
  }
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/a", "/b"}));
  server.clear_requests();
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpTestServer, StopsWhileAReplyStallsOrTrickles) {
  for (const Reply& reply : {Reply{200, "abcdefgh", {}, Reply::Fault::kStall, 0},
                             Reply{200, std::string(100000, 'x'), {}, Reply::Fault::kNone, 10}}) {
    auto server = std::make_unique<HttpTestServer>();
    server->set("/slow", reply);
    const int fd = connect_to(server->base_url());
    get(fd, "/slow");
    std::string received;
    // The head and the first bytes of the body are out; the rest is not.
    ASSERT_FALSE(read_until_close(fd, received, 60));
    server.reset();
    EXPECT_TRUE(read_until_close(fd, received)) << "the server did not close the connection";
    EXPECT_LT(received.size(), 60 + reply.body.size());
    close(fd);
  }
}

TEST(HttpTestServer, RefusedUrlRefusesConnections) {
  const std::string url = refused_url();
  EXPECT_EQ(url, refused_url());
  EXPECT_EQ(connect_to(url), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
}

}  // namespace
}  // namespace test_support
