#include "http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "http_test_server_io.h"

namespace test_support {
namespace {

// A request head larger than this, or slower than this, is dropped.
constexpr std::size_t kMaxRequestHead = 64 * 1024;
constexpr int kRequestTimeoutMs = 10000;

// A TCP socket bound to 127.0.0.1 on an ephemeral port.
Fd bound_loopback_socket() {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd.get() < 0 || bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::abort();
  }
  return fd;
}

int port_of(const Fd& fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  return ntohs(address.sin_port);
}

// The request target of the request line ("GET /a HTTP/1.1" gives "/a"), or
// empty when no complete request head arrived.
std::string read_request_path(int fd, const StopSignal& stop) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
    if (wait_for(fd, POLLIN, stop, kRequestTimeoutMs) != Wait::kReady)
      return {};
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
      continue;
    if (got <= 0)
      return {};
    head.append(buffer, static_cast<std::size_t>(got));
  }
  const std::size_t start = head.find(' ');
  const std::size_t end = head.find(' ', start + 1);
  if (start == std::string::npos || end == std::string::npos)
    return {};
  return head.substr(start + 1, end - start - 1);
}

}  // namespace

struct HttpTestServer::State {
  Fd listener = bound_loopback_socket();
  StopSignal stop;
  mutable std::mutex mutex;
  std::map<std::string, std::shared_ptr<const Reply>> replies;
  std::vector<std::string> requests;
  std::vector<std::thread> connections;
  std::thread acceptor;

  void accept_loop() {
    while (wait_for(listener.get(), POLLIN, stop, -1) == Wait::kReady) {
      Fd connection(accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (connection.get() < 0)
        continue;
      std::lock_guard<std::mutex> lock(mutex);
      connections.emplace_back([this, fd = std::move(connection)]() { serve(fd.get()); });
    }
  }

  void serve(int fd) {
    const std::string path = read_request_path(fd, stop);
    if (path.empty())
      return;
    std::shared_ptr<const Reply> reply;
    {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(path);
      const auto found = replies.find(path);
      if (found != replies.end())
        reply = found->second;
    }
    if (!reply)
      reply = std::make_shared<const Reply>(Reply{404, "not found\n", {}, {}, 0});
    send_reply(fd, *reply, stop);
  }
};

HttpTestServer::HttpTestServer() : state_(std::make_unique<State>()) {
  if (listen(state_->listener.get(), SOMAXCONN) != 0)
    std::abort();
  state_->acceptor = std::thread([state = state_.get()]() { state->accept_loop(); });
}

HttpTestServer::~HttpTestServer() {
  state_->stop.raise();
  state_->acceptor.join();
  // The acceptor has ended, so no connection thread is added any more.
  for (std::thread& connection : state_->connections) connection.join();
}

std::string HttpTestServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_of(state_->listener));
}

void HttpTestServer::set(const std::string& path, Reply reply) {
  auto shared = std::make_shared<const Reply>(std::move(reply));
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->replies[path] = std::move(shared);
}

void HttpTestServer::remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->replies.erase(path);
}

std::vector<std::string> HttpTestServer::requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

void HttpTestServer::clear_requests() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->requests.clear();
}

std::string refused_url() {
  // Bound but never listening: the kernel refuses connections to its port.
  static const Fd kHolder = bound_loopback_socket();
  return "http://127.0.0.1:" + std::to_string(port_of(kHolder));
}

}  // namespace test_support
