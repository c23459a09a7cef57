/*
 * Runs a tinyproxy child process for one test and reads back from its log what it was asked. The
 * constructor writes a configuration into the object's own temporary folder, starts the program
 * and polls the port until it accepts. The log named in that configuration is the only way back:
 * requests() parses it afresh on each call.
 */
#include "test_proxy.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "file_content.h"
#include "http_test_server_io.h"
#include "test_data.h"

namespace test_support {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 10s;
constexpr int kStartAttempts = 3;

// The request of a log line "... Request (file descriptor 5): GET URL HTTP/1.1".
bool request_of(const std::string& line, std::string& request) {
  static const std::string kMarker = "): ";
  if (line.find("Request (file descriptor ") == std::string::npos)
    return false;
  const std::string::size_type start = line.find(kMarker);
  // Sought from the end, so an " HTTP/" inside the target does not cut the request short.
  const std::string::size_type version = line.rfind(" HTTP/");
  if (start == std::string::npos || version == std::string::npos || version < start)
    return false;
  request = line.substr(start + kMarker.size(), version - start - kMarker.size());
  return true;
}

}  // namespace

TestProxy::TestProxy() {
  const auto configuration = folder_.path() / "tinyproxy.conf";
  for (int attempt = 0; attempt < kStartAttempts && !process_; ++attempt) {
    // The port is free only at the moment of asking. Another process may take it before tinyproxy
    // binds it, so each attempt asks for a new one.
    port_ = free_loopback_port();
    std::ofstream(configuration) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\n"
                                 << "LogFile \"" << (folder_.path() / "requests.log").string()
                                 << "\"\nLogLevel Connect\nMaxClients 100\n";
    auto process = std::make_unique<Subprocess>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", configuration.string()},
        SpawnOptions().writing(folder_.path() / "output.txt", true));
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (process->running() && !accepts_on_loopback(port_) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    // An attempt not kept here is killed and reaped when `process` leaves scope, before the next
    // one rewrites the configuration.
    if (process->running() && accepts_on_loopback(port_))
      process_ = std::move(process);
  }
  if (!process_) {
    throw std::runtime_error("tinyproxy did not start: " +
                             file_content(folder_.path() / "output.txt").value_or(""));
  }
}

TestProxy::~TestProxy() {
  // Never null here: the constructor throws otherwise, and then no destructor runs.
  process_->stop(5s);
}

std::string TestProxy::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> TestProxy::requests() const {
  std::vector<std::string> requests;
  std::string request;
  for (const std::string& line :
       lines_of(file_content(folder_.path() / "requests.log").value_or(""))) {
    if (request_of(line, request))
      requests.push_back(request);
  }
  return requests;
}

}  // namespace test_support
