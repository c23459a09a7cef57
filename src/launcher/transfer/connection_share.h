// The connections, resolved names and TLS sessions that the transfers of one
// run share, so that every request of the run to one server goes over one
// kept-alive connection where the server allows it, rather than a handshake
// per file.
//
// Contract: a ConnectionShare holds a libcurl share (curl_share_init) of the
// connection cache, the name cache and the TLS sessions, or none when libcurl
// could not make one (transfers then keep their own, as without it). It is
// released when its owner goes, after every handle that used it: a handle
// given it (CURLOPT_SHARE) must be cleaned up first. Transfers on several
// threads may use one share at once: each kind of data is locked while
// libcurl works on it.
#ifndef BRINDEL_LAUNCHER_CONNECTION_SHARE_H_
#define BRINDEL_LAUNCHER_CONNECTION_SHARE_H_

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace launcher {

class ConnectionShare {
 public:
  ConnectionShare();
  ~ConnectionShare();
  ConnectionShare(const ConnectionShare&) = delete;
  ConnectionShare& operator=(const ConnectionShare&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL* handle, curl_lock_data data, curl_lock_access access, void* share);
  static void unlock(CURL* handle, curl_lock_data data, void* share);

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CURLSH* share_ = nullptr;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_CONNECTION_SHARE_H_
