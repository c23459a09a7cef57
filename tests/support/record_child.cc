// A child program for tests that start programs: it appends its working
// folder and its arguments, one per line, to the file named by the
// environment variable RECORD_FILE, then ends with the status given by
// RECORD_EXIT (0 when unset). RECORD_SLEEP_MS makes it wait that long first,
// so a test can tell whether its starter waited for it.
//
// Record format:
//   cwd=<working folder>
//   argc=<n>
//   argv[<i>]=<argument>   (one line each)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

int main(int argc, char** argv) {
  if (const char* sleep_ms = std::getenv("RECORD_SLEEP_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep_ms)));
  }
  const char* record = std::getenv("RECORD_FILE");
  if (record != nullptr) {
    std::FILE* out = std::fopen(record, "a");
    if (out == nullptr)
      return 99;
    std::error_code error;
    const std::string cwd = std::filesystem::current_path(error).string();
    std::fprintf(out, "cwd=%s\nargc=%d\n", error ? "?" : cwd.c_str(), argc);
    for (int i = 0; i < argc; ++i) std::fprintf(out, "argv[%d]=%s\n", i, argv[i]);
    std::fclose(out);
  }
  const char* status = std::getenv("RECORD_EXIT");
  return status != nullptr ? std::atoi(status) : 0;
}
