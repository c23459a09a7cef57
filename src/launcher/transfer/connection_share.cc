#include "connection_share.h"

#include <cstddef>

namespace launcher {

ConnectionShare::ConnectionShare() {
  share_ = curl_share_init();
  if (share_ == nullptr)
    return;
  const bool set_up =
      curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &ConnectionShare::lock) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ConnectionShare::unlock) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!set_up) {
    curl_share_cleanup(share_);
    share_ = nullptr;
  }
}

ConnectionShare::~ConnectionShare() {
  if (share_ != nullptr)
    curl_share_cleanup(share_);
}

void ConnectionShare::lock(CURL*, curl_lock_data data, curl_lock_access, void* share) {
  static_cast<ConnectionShare*>(share)->locks_.at(static_cast<std::size_t>(data)).lock();
}

void ConnectionShare::unlock(CURL*, curl_lock_data data, void* share) {
  static_cast<ConnectionShare*>(share)->locks_.at(static_cast<std::size_t>(data)).unlock();
}

}  // namespace launcher
