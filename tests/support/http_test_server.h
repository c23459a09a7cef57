// A small HTTP/1.1 server on 127.0.0.1 for tests, with byte-level control
// over how a reply arrives.
//
// Contract: the server listens on an ephemeral port from construction on and
// answers every GET on threads of its own. Each connection carries exactly one
// request and one reply ("Connection: close"); the reply always declares the
// full Content-Length of its body, whatever fault it then shows. A path that
// was never set, or was removed, answers 404. A reply may honour Range
// requests, guarded by If-Range (http_test_server_ranges.h), or ignore them
// as a server without range support does; the file is changed between two
// requests by set() with another body and validator. A reply's on_request,
// when it has one, runs before it is sent. request_log() keeps,
// for every request, what it asked for and how many body bytes went out.
// set(), set_next(), remove(), requests(), request_log() and
// clear_requests() may be called from any thread at any time. The destructor
// returns promptly, also while replies are stalled or trickling, and leaves no
// thread or descriptor behind.
#ifndef BRINDEL_TESTS_SUPPORT_HTTP_TEST_SERVER_H_
#define BRINDEL_TESTS_SUPPORT_HTTP_TEST_SERVER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct Reply {
  int status = 200;
  std::string body;
  // Extra header lines, e.g. {"Location", "/elsewhere"}.
  std::vector<std::pair<std::string, std::string>> headers;
  // kCutOff: sends the first half of the body, then closes the connection.
  // kStall: sends the first half, then nothing more until the server stops.
  enum class Fault { kNone, kCutOff, kStall } fault = Fault::kNone;
  // 0: the body goes as fast as the client reads; else it trickles at about
  // that many bytes per second.
  std::size_t bytes_per_second = 0;
  // Answers "Range: bytes=N-" with the rest of the body from N (206); false:
  // every Range is ignored and the whole body goes (200).
  bool ranges = false;
  // 0: no cut; else every reply closes the connection once this many bytes
  // of its body have gone out.
  std::size_t cut_after_bytes = 0;
  // Called on the server's thread once the request has arrived, before any
  // byte of the reply goes out: what the client's disk holds can be changed
  // while the client waits for its answer.
  std::function<void()> on_request = nullptr;
};

// One request as the server saw it, and how it was answered.
struct RequestRecord {
  std::string path;
  std::string range;     // the Range header as asked; empty: none
  std::string if_range;  // the If-Range header; empty: none
  int status = 0;        // of the reply
  // Body bytes handed to the connection so far; final once the client has
  // read the whole reply or seen the connection close.
  std::size_t body_bytes_sent = 0;
};

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string base_url() const;
  // `path` as it appears in the request line, e.g. "/Halvory-Win32.zip".
  void set(const std::string& path, Reply reply);
  // The next request of `path` gets `reply`, once, ahead of what set() gave;
  // several wait their turn in order.
  void set_next(const std::string& path, Reply reply);
  void remove(const std::string& path);
  // The paths of all requests received so far, in order of arrival.
  std::vector<std::string> requests() const;
  std::vector<RequestRecord> request_log() const;
  // Forgets the paths and the log.
  void clear_requests();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// An "http://127.0.0.1:<port>" address where nothing listens, so a connection
// is refused at once. The first call binds (without listening) one socket that
// stays open for the life of the process, so no one else can take the port;
// call it before counting open descriptors.
std::string refused_url();

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_HTTP_TEST_SERVER_H_
