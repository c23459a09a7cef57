/*
 * Answers HTTP requests from one acceptor thread and one further thread per connection. The
 * acceptor hands each accepted descriptor to a new thread, which reads the head, chooses a reply
 * and logs the request under the state's mutex, then runs the callback and sends without holding
 * it. The methods that set replies or read the log take the same mutex. Shutdown depends on its
 * order: raise the stop signal, join the acceptor, then join the connection threads.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "http_test_server_io.h"
#include "http_test_server_ranges.h"

namespace test_support {
namespace {

// A request head larger than this, or slower than this, is dropped.
constexpr std::size_t kMaxRequestHead = 64 * 1024;
constexpr int kRequestTimeoutMs = 10000;

// A TCP socket bound to 127.0.0.1 on an ephemeral port.
Fd bound_loopback_socket() {
  // Close-on-exec keeps a program started by a test from inheriting the socket and holding its
  // port.
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = loopback_address(0);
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

// The request's head; nothing when no complete head arrived.
std::optional<RequestHead> read_request_head(int fd, const StopSignal& stop) {
  std::string head;
  // The whole text is searched each time, as the blank line may be split between two reads. The
  // size is checked before a read, so a head of 65535 bytes can still grow by 4096.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
    if (wait_for(fd, POLLIN, stop, kRequestTimeoutMs) != Wait::kReady)
      return std::nullopt;
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
      continue;
    if (got <= 0)
      return std::nullopt;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return parse_request_head(head);
}

// A request in the log; the connection that answers it counts the bytes.
struct LogEntry {
  // The mutex of State guards the record, while `sent` is atomic so that the sending thread can
  // count without it.
  RequestRecord record;
  std::atomic<std::size_t> sent{0};
};

}  // namespace

struct HttpTestServer::State {
  Fd listener = bound_loopback_socket();
  StopSignal stop;
  mutable std::mutex mutex;
  std::map<std::string, std::shared_ptr<const Reply>> replies;
  std::map<std::string, std::deque<std::shared_ptr<const Reply>>> next_replies;
  std::vector<std::string> requests;
  std::vector<std::shared_ptr<LogEntry>> log;
  std::vector<std::thread> connections;
  std::thread acceptor;

  void accept_loop() {
    while (wait_for(listener.get(), POLLIN, stop, -1) == Wait::kReady) {
      // Non-blocking, so that a recv or send that cannot proceed returns to wait_for(), where the
      // stop signal is seen.
      Fd connection(accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (connection.get() < 0)
        continue;
      std::lock_guard<std::mutex> lock(mutex);
      // The closure owns the descriptor and serve() borrows its number. Finished threads stay in
      // the vector until the destructor joins them.
      connections.emplace_back([this, fd = std::move(connection)]() { serve(fd.get()); });
    }
  }

  void serve(int fd) {
    const std::optional<RequestHead> head = read_request_head(fd, stop);
    if (!head || head->path.empty())
      return;
    std::shared_ptr<const Reply> reply;
    auto entry = std::make_shared<LogEntry>();
    {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(head->path);
      std::deque<std::shared_ptr<const Reply>>& waiting = next_replies[head->path];
      if (!waiting.empty()) {
        // Sharing the reply keeps it alive while it is sent, even if set() or remove() drops it
        // meanwhile.
        reply = waiting.front();
        waiting.pop_front();
      } else if (const auto found = replies.find(head->path); found != replies.end()) {
        reply = found->second;
      }
      if (!reply)
        reply = std::make_shared<const Reply>(Reply{404, "not found\n", {}, {}, 0});
      // The status stays 0 until the reply is worked out, which a callback calling request_log()
      // can see.
      entry->record = {head->path, head->range, head->if_range, 0, 0};
      log.push_back(entry);
    }
    // Called without the mutex, so the callback may itself call set() or request_log(). The reply
    // is already chosen, so a set() here does not alter this answer.
    if (reply->on_request)
      reply->on_request();
    const Reply outgoing = reply_for(*reply, *head);
    {
      std::lock_guard<std::mutex> lock(mutex);
      entry->record.status = outgoing.status;
    }
    send_reply(fd, outgoing, stop, &entry->sent);
  }
};

HttpTestServer::HttpTestServer() : state_(std::make_unique<State>()) {
  // Listening before the thread starts lets the kernel queue a client that connects as soon as the
  // constructor returns.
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

void HttpTestServer::set_next(const std::string& path, Reply reply) {
  auto shared = std::make_shared<const Reply>(std::move(reply));
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->next_replies[path].push_back(std::move(shared));
}

void HttpTestServer::remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->replies.erase(path);
  state_->next_replies.erase(path);
}

std::vector<std::string> HttpTestServer::requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

std::vector<RequestRecord> HttpTestServer::request_log() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::vector<RequestRecord> records;
  for (const std::shared_ptr<LogEntry>& entry : state_->log) {
    records.push_back(entry->record);
    records.back().body_bytes_sent = entry->sent.load();
  }
  return records;
}

void HttpTestServer::clear_requests() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->requests.clear();
  // A connection still sending holds its own pointer to its entry and goes on counting there,
  // unlisted.
  state_->log.clear();
}

std::string refused_url() {
  // Bound but never listening: the kernel refuses connections to its port.
  static const Fd kHolder = bound_loopback_socket();
  return "http://127.0.0.1:" + std::to_string(port_of(kHolder));
}

}  // namespace test_support
