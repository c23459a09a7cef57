// An owned libcurl easy handle.
//
// Contract: a CurlHandle holds one handle from curl_easy_init, or none when
// libcurl could not make one, and releases it with curl_easy_cleanup when it
// goes. It can be moved but not copied, so exactly one owner cleans it up.
#ifndef BRINDEL_LAUNCHER_CURL_HANDLE_H_
#define BRINDEL_LAUNCHER_CURL_HANDLE_H_

#include <curl/curl.h>

#include <utility>

namespace launcher {

class CurlHandle {
 public:
  CurlHandle() : handle_(curl_easy_init()) {}
  ~CurlHandle() { reset(); }
  CurlHandle(CurlHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  CurlHandle& operator=(CurlHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  CURL* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  void reset() {
    if (handle_ != nullptr)
      curl_easy_cleanup(std::exchange(handle_, nullptr));
  }

  CURL* handle_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_CURL_HANDLE_H_
