// Loaded into the launcher program with LD_PRELOAD (curl_setup_test.cc): notes
// each call of curl_global_init and curl_global_cleanup and each thread start,
// one line each and in the order they happen, in the file named by the
// environment variable CURL_ORDER_LOG, and hands every call on to the real
// function. The program's own calls reach these through the dynamic linker;
// libcurl's internal set-up inside curl_easy_init does not, so a program that
// leaves the set-up to its first transfer notes no curl_global_init at all.
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void note(const char* line) {
  const char* log = std::getenv("CURL_ORDER_LOG");
  if (log == nullptr)
    return;
  const int file = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0)
    return;
  // One write per line, so lines of two threads never mix.
  const ssize_t written = write(file, line, std::strlen(line));
  static_cast<void>(written);
  close(file);
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" CURLcode curl_global_init(long flags) {
  note("curl_global_init\n");
  static const auto next = real<CURLcode (*)(long)>("curl_global_init");
  return next(flags);
}

extern "C" void curl_global_cleanup(void) {
  note("curl_global_cleanup\n");
  static const auto next = real<void (*)()>("curl_global_cleanup");
  next();
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*body)(void*), void* argument) noexcept {
  note("thread\n");
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = real<Create>("pthread_create");
  return next(thread, attributes, body, argument);
}
