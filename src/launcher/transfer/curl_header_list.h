// An owned list of extra request header lines for libcurl
// (CURLOPT_HTTPHEADER).
//
// Contract: a CurlHeaderList starts empty and frees its lines with
// curl_slist_free_all when it goes. append() copies the line and is false
// when libcurl could not (the list is then unchanged). It must outlive every
// transfer that it was handed to.
#ifndef BRINDEL_LAUNCHER_CURL_HEADER_LIST_H_
#define BRINDEL_LAUNCHER_CURL_HEADER_LIST_H_

#include <curl/curl.h>

#include <memory>
#include <string>

namespace launcher {

class CurlHeaderList {
 public:
  bool append(const std::string& line) {
    curl_slist* longer = curl_slist_append(lines_.get(), line.c_str());
    if (longer == nullptr)
      return false;
    lines_.release();  // now the head of `longer`
    lines_.reset(longer);
    return true;
  }
  curl_slist* get() const { return lines_.get(); }

 private:
  struct Free {
    void operator()(curl_slist* lines) const { curl_slist_free_all(lines); }
  };
  std::unique_ptr<curl_slist, Free> lines_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_CURL_HEADER_LIST_H_
