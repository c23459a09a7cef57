/*
 * Ends TLS on a loopback port and passes the decrypted bytes to a plain server behind it, and that
 * server's answers back encrypted. The constructor opens the listener and starts an acceptor
 * thread, which gives each accepted connection a thread of its own. Such a thread completes the
 * handshake, only then connects to the server behind, and relays both ways. The threads share one
 * State; its stop signal ends their waits, so the destructor raises it before joining them.
 */
#include "tls_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "http_test_server_io.h"

namespace windows_test {
namespace {

using test_support::Fd;
using test_support::StopSignal;
using test_support::Wait;

// Limits each single wait during a handshake, not the handshake as a whole: every arrival of data
// starts it anew.
constexpr int kHandshakeTimeoutMs = 30000;
// As large as the plaintext of a full TLS record, so one SSL_read can take a record whole.
constexpr std::size_t kChunk = 16 * 1024;

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using Context = std::unique_ptr<SSL_CTX, ContextFree>;
using Ssl = std::unique_ptr<SSL, SslFree>;

void check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string("TLS front: cannot ") + what);
}

Context server_context(const Credentials& credentials) {
  Context context(SSL_CTX_new(TLS_server_method()));
  // The context takes references of its own to the certificate and the key.
  check(context && SSL_CTX_use_certificate(context.get(), credentials.certificate.get()) == 1 &&
            SSL_CTX_use_PrivateKey(context.get(), credentials.key.get()) == 1 &&
            SSL_CTX_check_private_key(context.get()) == 1,
        "set up the server's certificate");
  return context;
}

// The loopback address of `family` on an ephemeral port.
sockaddr_storage listening_address(Loopback family) {
  sockaddr_storage storage{};
  if (family == Loopback::kIpv4) {
    const sockaddr_in address = test_support::loopback_address(0);
    std::memcpy(&storage, &address, sizeof address);
  } else {
    // The port stays zero from the initialisation, which makes bind() choose a free one.
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    std::memcpy(&storage, &address, sizeof address);
  }
  return storage;
}

Fd listening_loopback_socket(Loopback family) {
  sockaddr_storage address = listening_address(family);
  const socklen_t length = family == Loopback::kIpv4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  Fd fd(socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  check(fd.get() >= 0 && bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(fd.get(), SOMAXCONN) == 0,
        "listen on the loopback address");
  return fd;
}

// The port is known only after bind() has chosen it, so it is asked of the socket.
int port_of(const Fd& fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  check(getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0,
        "tell its port");
  const auto port = address.ss_family == AF_INET6
                        ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                        : reinterpret_cast<const sockaddr_in&>(address).sin_port;
  return ntohs(port);
}

int port_of(const std::string& url) {
  const std::size_t colon = url.rfind(':');
  check(colon != std::string::npos, "find the port of the server behind it");
  return std::stoi(url.substr(colon + 1));
}

// A non-blocking connection to the server behind; none when it is gone.
Fd connect_backend(int port) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = test_support::loopback_address(port);
  // Connects while the socket still blocks, so there is no pending connection to wait for; only
  // then is it made non-blocking for relay().
  if (fd.get() < 0 ||
      connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0) {
    return Fd();
  }
  return fd;
}

// OpenSSL writes to a socket the client may have closed: a broken pipe must
// come back as an error, never end the test program. A signal raised by a
// write goes to the writing thread, so blocking it there is enough.
void block_broken_pipe_signal() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// Waits for what OpenSSL needs after `result` on the non-blocking `fd`.
// False when the connection is over instead: closed, failed, stopped or, with
// a `timeout_ms` of zero or more, timed out.
bool wait_for_tls(SSL* ssl, int result, int fd, const StopSignal& stop, int timeout_ms) {
  // SSL_get_error also looks at this thread's error queue, so callers clear the queue before each
  // OpenSSL call; a stale entry would make a mere wait look like a failure.
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
      return test_support::wait_for(fd, POLLIN, stop, timeout_ms) == Wait::kReady;
    case SSL_ERROR_WANT_WRITE:
      return test_support::wait_for(fd, POLLOUT, stop, timeout_ms) == Wait::kReady;
    default:
      return false;
  }
}

bool handshake(SSL* ssl, int client, const StopSignal& stop) {
  for (;;) {
    ERR_clear_error();
    const int result = SSL_accept(ssl);
    if (result == 1)
      return true;
    if (!wait_for_tls(ssl, result, client, stop, kHandshakeTimeoutMs))
      return false;
  }
}

bool tls_send_all(SSL* ssl, int client, const char* data, std::size_t size,
                  const StopSignal& stop) {
  while (size > 0) {
    ERR_clear_error();
    // After a wait, the call is repeated with the same data and size, as OpenSSL demands of a
    // retried write. The cast is harmless for the at most kChunk bytes that backend_to_client()
    // passes.
    const int sent = SSL_write(ssl, data, static_cast<int>(size));
    if (sent > 0) {
      data += sent;
      size -= static_cast<std::size_t>(sent);
    } else if (!wait_for_tls(ssl, sent, client, stop, -1)) {
      return false;
    }
  }
  return true;
}

enum class Flow { kOpen, kClosed };

// Passes on all that the client has sent so far.
Flow client_to_backend(SSL* ssl, int backend, const StopSignal& stop) {
  char buffer[kChunk];
  // Must read until OpenSSL has no more: decrypted bytes left inside it would not make the socket
  // readable, and the poll() in relay() could sleep on them.
  for (;;) {
    ERR_clear_error();
    const int got = SSL_read(ssl, buffer, sizeof buffer);
    if (got > 0) {
      if (!test_support::send_all(backend, buffer, static_cast<std::size_t>(got), stop))
        return Flow::kClosed;
      continue;
    }
    const int error = SSL_get_error(ssl, got);
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? Flow::kOpen
                                                                         : Flow::kClosed;
  }
}

// Passes on all that the server behind has sent so far.
Flow backend_to_client(int backend, SSL* ssl, int client, const StopSignal& stop) {
  char buffer[kChunk];
  for (;;) {
    const ssize_t got = recv(backend, buffer, sizeof buffer, 0);
    if (got > 0) {
      if (!tls_send_all(ssl, client, buffer, static_cast<std::size_t>(got), stop))
        return Flow::kClosed;
      continue;
    }
    // An interrupted read counts as open, since data still waiting makes the next poll() return at
    // once. Zero bytes mean the server has finished sending.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
      return Flow::kOpen;
    return Flow::kClosed;
  }
}

// Until the server behind closes, or the client goes away for good.
void relay(SSL* ssl, int client, int backend, const StopSignal& stop) {
  bool client_open = true;
  for (;;) {
    // The end of the client's sending is passed on as a half-close: the server behind sees the end
    // of its input but can still send the rest of its answer, which the loop goes on relaying.
    if (client_open && client_to_backend(ssl, backend, stop) == Flow::kClosed) {
      client_open = false;
      shutdown(backend, SHUT_WR);
    }
    if (backend_to_client(backend, ssl, client, stop) == Flow::kClosed) {
      ERR_clear_error();
      SSL_shutdown(ssl);  // close_notify, where the client still listens
      return;
    }
    // poll() skips a negative descriptor. A client that has finished stays out, because its closed
    // socket would be readable for ever and keep the loop spinning.
    pollfd waits[] = {{stop.fd(), POLLIN, 0}, {backend, POLLIN, 0}, {-1, POLLIN, 0}};
    if (client_open)
      waits[2].fd = client;
    if (poll(waits, 3, -1) < 0 && errno != EINTR)
      return;
    if (waits[0].revents != 0)
      return;
  }
}

}  // namespace

// The threads hold its plain address, so it must stay in place until all of them are joined.
struct TlsFront::State {
  Context context;
  int backend_port;
  Fd listener;
  StopSignal stop;
  // Counted up by connection threads while the test's thread may read it.
  std::atomic<int> failed_handshakes{0};
  std::mutex mutex;
  // Finished threads stay here too, until the destructor joins them.
  std::vector<std::thread> connections;
  std::thread acceptor;

  State(Context server_context, int port, Loopback family)
      : context(std::move(server_context)),
        backend_port(port),
        listener(listening_loopback_socket(family)) {}

  void accept_loop() {
    while (test_support::wait_for(listener.get(), POLLIN, stop, -1) == Wait::kReady) {
      // The accepted socket does not inherit non-blocking mode, so it is requested here; the
      // handshake and the relay depend on it.
      Fd client(accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (client.get() < 0)
        continue;
      std::lock_guard<std::mutex> lock(mutex);
      // The lambda owns the descriptor, which keeps it open for as long as serve() uses it.
      connections.emplace_back([this, fd = std::move(client)]() { serve(fd.get()); });
    }
  }

  void serve(int client) {
    block_broken_pipe_signal();
    const Ssl ssl(SSL_new(context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), client) != 1 || !handshake(ssl.get(), client, stop)) {
      // Includes handshakes that timed out or were cut short by the stop signal, but not a failure
      // to reach the server behind.
      ++failed_handshakes;
      return;
    }
    const Fd backend = connect_backend(backend_port);
    if (backend.get() >= 0)
      relay(ssl.get(), client, backend.get(), stop);
  }
};

TlsFront::TlsFront(const std::string& backend_url, const Credentials& credentials, Loopback family)
    : state_(std::make_unique<State>(server_context(credentials), port_of(backend_url), family)) {
  // The listener is open by now, so a client may connect before this thread runs and waits in the
  // backlog.
  state_->acceptor = std::thread([state = state_.get()]() { state->accept_loop(); });
}

TlsFront::~TlsFront() {
  // Must come first: the acceptor waits without a timeout, and join() would never return.
  state_->stop.raise();
  state_->acceptor.join();
  // The acceptor has ended, so no connection thread is added any more.
  for (std::thread& connection : state_->connections) connection.join();
}

std::string TlsFront::base_url(const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_of(state_->listener));
}

int TlsFront::failed_handshakes() const {
  return state_->failed_handshakes;
}

}  // namespace windows_test
