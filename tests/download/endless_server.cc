#include "endless_server.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace download_test {

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

}  // namespace

EndlessServer::EndlessServer(std::map<std::string, std::string> files)
    : files_(std::move(files)), server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    const auto found = files_.find(request.path);
    if (found != files_.end()) {
      response.set_content(found->second, "application/octet-stream");
      return;
    }
    response.set_chunked_content_provider("application/octet-stream",
                                          [this](std::size_t, httplib::DataSink& sink) {
                                            const std::vector<char> piece(kPieceBytes, 'x');
                                            if (sent_.load() >= kGiveUpBytes) {
                                              sink.done();
                                              return true;
                                            }
                                            // A failed write means that the client has gone.
                                            if (!sink.write(piece.data(), piece.size()))
                                              return false;
                                            sent_ += piece.size();
                                            return true;
                                          });
  });
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0)
    std::abort();
  base_url_ = "http://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([server = server_.get()]() { server->listen_after_bind(); });
  // stop() is lost on a server that has not started running yet.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

EndlessServer::~EndlessServer() {
  server_->stop();
  thread_.join();
}

}  // namespace download_test
