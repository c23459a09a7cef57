/*
 * Answers listed paths whole from a map and streams filler for every other path until the client
 * leaves or a cap is reached. One catch-all GET handler makes that choice. The filler comes from a
 * provider that httplib calls repeatedly, one piece per call, and an atomic counter carries its
 * progress to the test's thread.
 */
#include "endless_server.h"

#include <httplib.h>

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
                                            // The count runs over all requests and is never reset:
                                            // 4096 pieces of 64 KiB reach the 256 MiB cap, and
                                            // later endless answers then end at once.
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
  serving_.emplace(*server_, "http");
  base_url_ = serving_->base_url();
}

// Defaulted here, where httplib::Server is a complete type, because the unique_ptr needs that to
// delete it.
EndlessServer::~EndlessServer() = default;

}  // namespace download_test
