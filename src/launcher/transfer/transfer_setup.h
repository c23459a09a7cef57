// The one place where a request of the launcher is set up: a whole file, the
// rest of a kept part, or a range of a file all carry the same options.
//
// Contract: set_up_transfer() sets on `transfer` the URL; the run's connect
// time-out and lowest speed (download_timeouts.h: slower than that for as
// long as it says, an attempt fails as stalled, which is transient); the
// stall watch as the progress callback; the proxy chosen for the URL
// (proxy_choice.h) and the certificate check (server_certificate.h); the
// body's writer (which judges the status: an error answer is not failed by
// libcurl, whose way of failing it closes the connection, but read and
// dropped by the writer, so that the connection can carry the next request);
// the run's shared
// connections (connection_share.h); and the request's headers: always
// "Cache-Control: no-cache" and "Pragma: no-cache", so that a cache between
// the launcher and the server must ask the server before it answers with a
// copy it holds (a campus proxy then still serves its copy once the server
// confirms it, but never one the server has replaced), and, where given, a
// byte range and an If-Range validator. Redirects are not followed and TLS
// keeps libcurl's defaults, so certificates are always verified; the proxy
// variables of the environment apply. `hold` keeps what libcurl points at
// and must outlive the transfer; false when an option could not be set,
// `hold.error_text` then saying why where libcurl did.
#ifndef BRINDEL_LAUNCHER_TRANSFER_SETUP_H_
#define BRINDEL_LAUNCHER_TRANSFER_SETUP_H_

#include <curl/curl.h>

#include <optional>
#include <string>

#include "curl_header_list.h"
#include "download_timeouts.h"
#include "proxy_choice.h"
#include "run_options.h"
#include "server_certificate.h"

namespace launcher {

struct TransferRequest {
  const char* url = nullptr;
  curl_write_callback write = nullptr;
  void* body = nullptr;  // handed to `write`
  StallWatch* watch = nullptr;
  const ProxyChoice* proxy = nullptr;
  std::optional<std::string> range;     // "FIRST-" or "FIRST-LAST"; none: the whole file
  std::optional<std::string> if_range;  // the validator the range is guarded by
};

struct TransferHold {
  char error_text[CURL_ERROR_SIZE] = "";
  CurlHeaderList headers;
  ServerCertificateCheck certificate;
};

bool set_up_transfer(CURL* transfer, const TransferRequest& request, const RunOptions& options,
                     TransferHold& hold);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_TRANSFER_SETUP_H_
