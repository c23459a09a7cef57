/*
 * Plays back a script of HTTP answers: the GET handler counts the request, takes the next answer
 * under a mutex, then sends it whole or cut off halfway.
 */
#include "scripted_server.h"

#include <httplib.h>

namespace download_test {

ScriptedServer::ScriptedServer(std::vector<ScriptedAnswer> script)
    : script_(std::move(script)), server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request&, httplib::Response& response) {
    ++requests_;
    const ScriptedAnswer answer = next_answer();
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (!answer.cut_off) {
      response.set_content(answer.body, "application/octet-stream");
      return;
    }
    const std::string body = answer.body;
    response.set_content_provider(
        body.size(), "application/octet-stream",
        [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // A 5-byte body has half 2, so 2 bytes go out against a declared length of 5.
          const std::size_t half = body.size() / 2;
          if (offset < half)
            sink.write(body.data() + offset, half - offset);
          return false;  // closes the connection short of the declared length
        });
  });
  // Starts after the handler is registered, so no request can meet a server without a route.
  serving_.emplace(*server_, "http");
  base_url_ = serving_->base_url();
}

ScriptedServer::~ScriptedServer() = default;

ScriptedAnswer ScriptedServer::next_answer() {
  // httplib runs handlers on several threads; reading and advancing next_ must be one step, or two
  // requests could get the same answer.
  const std::lock_guard<std::mutex> lock(mutex_);
  if (next_ >= script_.size())
    return ScriptedAnswer{404, "no more answers\n", {}, false};
  return script_[next_++];
}

}  // namespace download_test
