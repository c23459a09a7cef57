/*
 * Carries replies over non-blocking sockets in such a way that a raised stop signal ends the
 * sending. send_reply() sends the head with send_all(), passes the permitted part of the body to
 * send_body(), and finishes with linger(), or with an unlimited wait for the signal when the reply
 * stalls. Their waits go through wait_for(), which polls the signal's pipe beside the socket. The
 * two port helpers stand apart and use short-lived sockets of their own.
 */
#include "http_test_server_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test_support {

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// The socket closes on return, which frees the port, so another program could take it before the
// caller uses it.
int free_loopback_port() {
  const Fd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = loopback_address(0);
  socklen_t length = sizeof address;
  if (socket_fd.get() < 0 ||
      ::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  return ntohs(address.sin_port);
}

bool accepts_on_loopback(int port) {
  const Fd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = loopback_address(port);
  return socket_fd.get() >= 0 &&
         ::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
             0;
}
namespace {

// Trickled bodies go out in slices at least this far apart.
constexpr std::size_t kTrickleSliceMs = 50;
// After the reply, how long the client may take to read it and close.
constexpr int kLingerMs = 5000;

const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// The length is that of the whole body even when send_reply() will send less, which is how a
// client can tell that a reply was cut.
std::string head_of(const Reply& reply) {
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) +
      "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

bool send_body(int fd, const Reply& reply, std::size_t limit, const StopSignal& stop,
               std::atomic<std::size_t>* sent) {
  if (reply.bytes_per_second == 0)
    return send_all(fd, reply.body.data(), limit, stop, sent);
  const std::size_t rate = reply.bytes_per_second;
  // At 1000 bytes per second a slice is 50 bytes and the pause 50 ms. At 10 the division gives 0,
  // so the slice is raised to 1 byte and the pause becomes 100 ms.
  const std::size_t slice = std::max<std::size_t>(1, rate * kTrickleSliceMs / 1000);
  const int pause_ms = static_cast<int>(slice * 1000 / rate);
  for (std::size_t offset = 0; offset < limit; offset += slice) {
    if (!send_all(fd, reply.body.data() + offset, std::min(slice, limit - offset), stop, sent)) {
      return false;
    }
    if (wait_for(-1, 0, stop, pause_ms) == Wait::kStopped)
      return false;
  }
  return true;
}

// Half-closes, then drains what the client still sends until it closes too:
// closing with unread input would reset the connection and could cost the
// client the end of the body.
void linger(int fd, const StopSignal& stop) {
  shutdown(fd, SHUT_WR);
  char sink[512];
  while (wait_for(fd, POLLIN, stop, kLingerMs) == Wait::kReady) {
    const ssize_t got = recv(fd, sink, sizeof sink, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
      return;
  }
}

}  // namespace

Fd::~Fd() {
  if (fd_ >= 0)
    close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  // Moving onto itself would otherwise close the descriptor and lose it.
  if (this != &other) {
    if (fd_ >= 0)
      close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

StopSignal::StopSignal() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    std::abort();
  read_end_ = Fd(ends[0]);
  write_end_ = Fd(ends[1]);
}

void StopSignal::raise() {
  const char byte = 1;
  // The pipe is never read, so one byte keeps it readable for every waiter.
  if (write(write_end_.get(), &byte, 1) != 1)
    std::abort();
}

Wait wait_for(int fd, short events, const StopSignal& stop, int timeout_ms) {
  // The signal comes first so that a negative `fd` can be left out by polling one entry.
  pollfd fds[2] = {{stop.fd(), POLLIN, 0}, {fd, events, 0}};
  for (;;) {
    const int ready = poll(fds, fd < 0 ? 1 : 2, timeout_ms);
    if (ready < 0 && errno == EINTR)
      continue;
    // The signal wins over a ready socket, and a failed poll also counts as stopped so that
    // callers give up.
    if (ready < 0 || fds[0].revents != 0)
      return Wait::kStopped;
    return ready == 0 ? Wait::kTimedOut : Wait::kReady;
  }
}

bool send_all(int fd, const char* data, std::size_t size, const StopSignal& stop,
              std::atomic<std::size_t>* counted) {
  while (size > 0) {
    if (wait_for(fd, POLLOUT, stop, -1) != Wait::kReady)
      return false;
    // Counted before the send and taken back after it for what did not go,
    // so that a client never holds a byte the count has not seen.
    if (counted != nullptr)
      *counted += size;
    // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE, which by
    // default ends the test program.
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    const std::size_t went = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    // With 100 bytes to go and 60 taken, the count rises by 100 and drops by 40; after a failed
    // send it drops by all 100.
    if (counted != nullptr)
      *counted -= size - went;
    if (sent < 0 && (errno == EAGAIN || errno == EINTR))
      continue;
    if (sent <= 0)
      return false;
    data += sent;
    size -= went;
  }
  return true;
}

void send_reply(int fd, const Reply& reply, const StopSignal& stop,
                std::atomic<std::size_t>* body_sent) {
  const std::string head = head_of(reply);
  if (!send_all(fd, head.data(), head.size(), stop))
    return;
  const bool whole = reply.fault == Reply::Fault::kNone;
  // An 11-byte body with a fault is limited to 5 bytes; a cut_after_bytes of 3 lowers that to 3,
  // while 8 leaves it at 5.
  std::size_t limit = whole ? reply.body.size() : reply.body.size() / 2;
  if (reply.cut_after_bytes != 0)
    limit = std::min(limit, reply.cut_after_bytes);
  if (!send_body(fd, reply, limit, stop, body_sent))
    return;
  if (reply.fault == Reply::Fault::kStall) {
    // Keeps the connection open and silent; the server's stop ends it without lingering.
    wait_for(-1, 0, stop, -1);
    return;
  }
  linger(fd, stop);
}

}  // namespace test_support
