// Socket plumbing of the HTTP test server: an owned descriptor, a stop signal
// that wakes every wait at once, and waits and sends that give up as soon as
// the server stops.
//
// Contract: every wait here returns kStopped once the stop signal has been
// raised, however long it would otherwise block, so a server thread never
// outlives the server's destructor by more than one poll.
#ifndef BRINDEL_TESTS_SUPPORT_HTTP_TEST_SERVER_IO_H_
#define BRINDEL_TESTS_SUPPORT_HTTP_TEST_SERVER_IO_H_

#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <cstddef>

#include "http_test_server.h"

namespace test_support {

// Owns one descriptor and closes it when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// 127.0.0.1 on `port` (0: one the system picks when it is bound).
sockaddr_in loopback_address(int port);

// A port of 127.0.0.1 that nobody listens on now, for a program a test starts
// to take a moment later; throws std::runtime_error when there is none.
int free_loopback_port();

// Whether something accepts a connection on `port` of 127.0.0.1 now.
bool accepts_on_loopback(int port);

// A pipe whose read end turns readable, for good, when raised.
class StopSignal {
 public:
  StopSignal();
  void raise();
  int fd() const { return read_end_.get(); }

 private:
  Fd read_end_;
  Fd write_end_;
};

enum class Wait { kReady, kStopped, kTimedOut };

// Waits until `fd` shows one of `events` (fd < 0: only waits), the stop
// signal is raised, or `timeout_ms` has passed (negative: no limit).
Wait wait_for(int fd, short events, const StopSignal& stop, int timeout_ms);

// Sends all `size` bytes on the non-blocking socket `fd`. False when the peer
// went away or the server stopped first. `sent`, when given, grows by every
// byte as it is handed to the socket, never after the peer could read it.
bool send_all(int fd, const char* data, std::size_t size, const StopSignal& stop,
              std::atomic<std::size_t>* sent = nullptr);

// Sends the status line, the headers and the body as `reply` asks, faults,
// trickling and the cut included, then half-closes and lets the client finish
// reading. `body_sent`, when given, counts the body bytes as send_all does.
void send_reply(int fd, const Reply& reply, const StopSignal& stop,
                std::atomic<std::size_t>* body_sent = nullptr);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_HTTP_TEST_SERVER_IO_H_
