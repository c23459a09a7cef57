// A relay on 127.0.0.1 that makes a loopback server look as far away as a
// real one (scripts/bench-start): every connection it accepts it carries to
// the target, and it holds the bytes of each direction back by half a round
// trip, in order, so that each request and its answer cost one round trip.
// The loopback handshake costs nothing, so the first bytes a client sends on
// a new connection are also held until one round trip after it connected,
// as if the handshake had crossed the link: a new connection costs one round
// trip more than a request over a kept one, as it does over a real link.
// Bandwidth is not limited.
//
//   latency_relay --target HOST:PORT --round-trip-ms MS [--port PORT]
//
// Prints "listening 127.0.0.1:PORT" once it listens (PORT 0, the default:
// one the system picks), "accepted N" for the Nth connection it accepted,
// and on SIGTERM or SIGINT "connections N" with the count of them all, then
// ends once every connection is closed.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Options {
  std::string target_host;
  std::string target_port;
  std::chrono::microseconds round_trip{0};
  int port = 0;
};

// What one direction has read and not yet handed on: each piece goes out
// when its time has come, in the order it came in; an empty piece marked
// `end` stands for the reader's end of the stream.
class DelayLine {
 public:
  struct Piece {
    Clock::time_point due;
    std::string bytes;
    bool end = false;
  };

  void push(Piece piece) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      pieces_.push_back(std::move(piece));
    }
    changed_.notify_one();
  }
  // The next piece once it is due; nothing once the line is cut.
  std::optional<Piece> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (cut_)
        return std::nullopt;
      if (pieces_.empty()) {
        changed_.wait(lock);
      } else if (Clock::now() < pieces_.front().due) {
        changed_.wait_until(lock, pieces_.front().due);
      } else {
        Piece piece = std::move(pieces_.front());
        pieces_.pop_front();
        return piece;
      }
    }
  }
  void cut() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      cut_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;
  bool cut_ = false;
};

bool write_all(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// One accepted connection and the one to the target that carries it: a
// reader and a writer thread for each direction. A failure on either side
// ends both sides at once, as a reset does.
class Link {
 public:
  Link(int client, int server, std::chrono::microseconds round_trip)
      : client_(client), server_(server), half_(round_trip / 2) {
    const Clock::time_point handshake_done = Clock::now() + round_trip;
    threads_.emplace_back(
        [this, handshake_done] { read_into(client_.get(), upstream_, handshake_done); });
    threads_.emplace_back([this] { write_from(upstream_, server_.get()); });
    threads_.emplace_back([this] { read_into(server_.get(), downstream_, Clock::time_point()); });
    threads_.emplace_back([this] { write_from(downstream_, client_.get()); });
  }
  ~Link() {
    for (std::thread& thread : threads_) thread.join();
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  bool finished() const { return finished_threads_ == threads_.size(); }
  void abort() {
    ::shutdown(client_.get(), SHUT_RDWR);
    ::shutdown(server_.get(), SHUT_RDWR);
    upstream_.cut();
    downstream_.cut();
  }

 private:
  // Nothing read leaves before `not_before` plus half a round trip.
  void read_into(int from, DelayLine& line, Clock::time_point not_before) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        abort();
        break;
      }
      const Clock::time_point due = std::max(Clock::now(), not_before) + half_;
      if (n == 0) {
        line.push({due, std::string(), true});
        break;
      }
      line.push({due, std::string(buffer.data(), static_cast<std::size_t>(n))});
    }
    ++finished_threads_;
  }

  void write_from(DelayLine& line, int to) {
    while (std::optional<DelayLine::Piece> piece = line.pop()) {
      if (piece->end) {
        ::shutdown(to, SHUT_WR);
        break;
      }
      if (!write_all(to, piece->bytes)) {
        abort();
        break;
      }
    }
    ++finished_threads_;
  }

  Fd client_;
  Fd server_;
  const std::chrono::microseconds half_;
  DelayLine upstream_;    // client -> server
  DelayLine downstream_;  // server -> client
  std::atomic<std::size_t> finished_threads_{0};
  std::vector<std::thread> threads_;
};

void set_no_delay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // latency only
}

// A connection to the target, or -1.
int connect_to_target(const Options& options) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(options.target_host.c_str(), options.target_port.c_str(), &hints, &found) != 0)
    return -1;
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
    const int fd = ::socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC, each->ai_protocol);
    if (fd < 0)
      continue;
    if (::connect(fd, each->ai_addr, each->ai_addrlen) == 0) {
      set_no_delay(fd);
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "latency_relay: %s\n"
               "usage: latency_relay --target HOST:PORT --round-trip-ms MS [--port PORT]\n",
               why);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options options;
  bool have_round_trip = false;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc)
      usage(("no value for " + name).c_str());
    const std::string value = argv[++i];
    char* end = nullptr;
    if (name == "--target") {
      const std::string::size_type colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == value.size())
        usage("the target is HOST:PORT");
      options.target_host = value.substr(0, colon);
      options.target_port = value.substr(colon + 1);
    } else if (name == "--round-trip-ms") {
      const double ms = std::strtod(value.c_str(), &end);
      if (*end != '\0' || !(ms >= 0) || ms > 60000)
        usage("the round trip is a number of milliseconds from 0 to 60000");
      options.round_trip = std::chrono::microseconds(static_cast<long long>(ms * 1000));
      have_round_trip = true;
    } else if (name == "--port") {
      const long port = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || port < 0 || port > 65535)
        usage("the port is a number from 0 to 65535");
      options.port = static_cast<int>(port);
    } else {
      usage(("unknown option " + name).c_str());
    }
  }
  if (options.target_host.empty() || !have_round_trip)
    usage("--target and --round-trip-ms are needed");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);

  // Every thread started later inherits the mask: the signals reach only the
  // descriptor that the accepting loop polls.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  if (::pthread_sigmask(SIG_BLOCK, &stopping, nullptr) != 0) {
    std::perror("latency_relay: pthread_sigmask");
    return 1;
  }
  const Fd signals(::signalfd(-1, &stopping, SFD_CLOEXEC));

  const Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(options.port));
  socklen_t length = sizeof address;
  if (signals.get() < 0 || listener.get() < 0 ||
      ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 64) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("latency_relay: listening on 127.0.0.1");
    return 1;
  }
  std::printf("listening 127.0.0.1:%d\n", ntohs(address.sin_port));
  std::fflush(stdout);

  std::list<std::unique_ptr<Link>> links;
  unsigned long accepted = 0;
  for (;;) {
    pollfd waits[2] = {{listener.get(), POLLIN, 0}, {signals.get(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      std::perror("latency_relay: poll");
      break;
    }
    if (waits[1].revents != 0)
      break;
    if (waits[0].revents == 0)
      continue;
    const int client = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      continue;
    set_no_delay(client);
    ++accepted;
    std::printf("accepted %lu\n", accepted);
    std::fflush(stdout);
    const int server = connect_to_target(options);
    if (server < 0) {
      std::fprintf(stderr, "latency_relay: cannot connect to %s:%s\n", options.target_host.c_str(),
                   options.target_port.c_str());
      ::close(client);
      continue;
    }
    links.remove_if([](const std::unique_ptr<Link>& link) { return link->finished(); });
    links.push_back(std::make_unique<Link>(client, server, options.round_trip));
  }
  std::printf("connections %lu\n", accepted);
  std::fflush(stdout);
  for (const std::unique_ptr<Link>& link : links) link->abort();
  return 0;
}
