// brindel-serve: serves one distribution folder over HTTP on 127.0.0.1, so
// the launcher can be tried locally. Real deployments use any static web
// server instead.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "static_files.h"

namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "brindel-serve";
constexpr char kHost[] = "127.0.0.1";
constexpr std::size_t kChunkSize = 64 * 1024;

constexpr char kUsage[] =
    "Usage: brindel-serve [--port N] DIR\n"
    "\n"
    "Serves the files of the folder DIR (a distribution folder written by\n"
    "brindel-publish) over HTTP on 127.0.0.1, for trying the launcher locally.\n"
    "Only files inside DIR are served. The first line on standard output names\n"
    "the address; then one line per request: method, path, status.\n"
    "Stops on SIGINT or SIGTERM.\n"
    "\n"
    "  --port N   the port to listen on (default 8080; 0 picks a free one)\n"
    "  --help     shows this text\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
  return 2;
}

// Five digits at most keep std::stoi from overflowing: 99999 is the largest value it can meet.
// "70000" passes the first test and is refused by the last, with port already changed, so callers
// must not use port after false.
bool parse_port(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  port = std::stoi(text);
  return port <= 65535;
}

void send_file(const fs::path& file, httplib::Response& response) {
  // Shared with the content provider below, which the server calls after this function has
  // returned; the stream closes when the last copy of the lambda goes.
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (!*in || error) {
    response.status = 404;
    return;
  }
  const char* type = file.extension() == ".txt" ? "text/plain" : "application/octet-stream";
  response.set_content_provider(
      static_cast<std::size_t>(size), type,
      [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // The server asks again with a new offset until the whole length is sent, so one call may
        // deliver less than it was asked for. Memory use stays at 64 KiB per call, whatever the
        // file's size.
        std::string chunk(std::min(length, kChunkSize), '\0');
        // Seeks on each call, because a range request can start anywhere in the file.
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // Nothing could be read, for example because the file shrank after its size was taken;
        // false ends the transfer.
        if (in->gcount() <= 0) {
          return false;
        }
        return sink.write(chunk.data(), static_cast<std::size_t>(in->gcount()));
      });
}

void log_request(const httplib::Request& request, const httplib::Response& response) {
  std::printf("%s %s %d\n", serve::printable(request.method).c_str(),
              serve::printable(request.path).c_str(), response.status);
  // Standard output is fully buffered when it is a pipe or a file; flushing makes the line appear
  // at once.
  std::fflush(stdout);
}

int serve_folder(const fs::path& root, int port) {
  // Blocked before any thread starts, so that every thread inherits the mask
  // and only the main thread's sigwait receives the stop signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&stop_signals, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::Server server;
  // The pattern takes any path, so the decision is left to resolve_request_path. The handler holds
  // root by reference, which works because the listener is joined before this function returns.
  server.Get(".*", [&root](const httplib::Request& request, httplib::Response& response) {
    const auto file = serve::resolve_request_path(root, request.path);
    if (!file) {
      response.status = 404;
      response.set_content("Not Found\n", "text/plain");
      return;
    }
    send_file(*file, response);
  });
  server.set_logger(log_request);
  int bound = port;
  if (port == 0) {
    bound = server.bind_to_any_port(kHost);
  } else if (!server.bind_to_port(kHost, port)) {
    bound = -1;
  }
  // Covers both ways of binding: a failure gives a bound of -1, and a success gives the real port,
  // also when 0 was asked for.
  if (bound <= 0) {
    std::fprintf(stderr, "%s: cannot listen on %s:%d\n", kProgram, kHost, port);
    return 1;
  }
  // Printed after binding, so the port shown is the one in use and a program reading this line can
  // connect to it.
  std::printf("%s: serving %s at http://%s:%d\n", kProgram, root.c_str(), kHost, bound);
  std::fflush(stdout);
  std::thread listener([&server] {
    server.listen_after_bind();
    kill(getpid(), SIGTERM);  // wakes the main thread if listening ended by itself
  });
  int received = 0;
  // Also returns for the listener's own SIGTERM. As the signal is blocked in all threads, it stays
  // pending if it is sent before this wait begins.
  sigwait(&stop_signals, &received);
  // Has to come before the join, since the listener stays in listen_after_bind() until the server
  // stops.
  server.stop();
  listener.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8080;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--port") {
      // The bounds test comes first, so ++i never steps past the last argument; it also makes the
      // loop skip the number.
      if (i + 1 >= argc || !parse_port(argv[++i], port)) {
        return usage_error("--port needs a number from 0 to 65535.");
      }
    } else if (!argument.empty() && argument[0] != '-' && folder.empty()) {
      folder = argument;
    } else {
      return usage_error("unknown argument '" + argument + "'.");
    }
  }
  if (folder.empty()) {
    return usage_error("the folder to serve is missing.");
  }
  std::error_code error;
  // Resolves symbolic links and makes the path absolute, the form that resolve_request_path needs
  // in order to compare it with a file's canonical path.
  const fs::path root = fs::canonical(folder, error);
  if (error || !fs::is_directory(root, error)) {
    std::fprintf(stderr, "%s: the folder %s does not exist.\n", kProgram, folder.c_str());
    return 1;
  }
  return serve_folder(root, port);
}
