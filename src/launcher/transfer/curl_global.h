// libcurl's process-wide set-up, held for the life of the program.
//
// Contract: a CurlGlobal runs curl_global_init(CURL_GLOBAL_DEFAULT) when it
// is made and, when that worked, curl_global_cleanup() when it goes. The
// program makes exactly one, first thing in `main`, before any other thread
// starts: libcurl's set-up is not safe while other threads run, and without
// it the first transfer would run it while the busy indicator's thread
// animates. When the set-up fails, each transfer tries it again and fails
// when it cannot (download_file returns false).
#ifndef BRINDEL_LAUNCHER_CURL_GLOBAL_H_
#define BRINDEL_LAUNCHER_CURL_GLOBAL_H_

#include <curl/curl.h>

namespace launcher {

class CurlGlobal {
 public:
  CurlGlobal() : ready_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
  ~CurlGlobal() {
    if (ready_)
      curl_global_cleanup();
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;

 private:
  bool ready_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_CURL_GLOBAL_H_
