// Windows implementation of the platform layer, with the run-time library's
// and the Windows API's own calls.
#include "platform/platform.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/utime.h>
#include <time.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/win32_text.h"

void sleep_ms(unsigned milliseconds) {
  Sleep(milliseconds);
}

namespace platform {

bool make_dir(const char* path) {
  return _wmkdir(wide(path).c_str()) == 0;
}

bool change_dir(const char* path) {
  return _wchdir(wide(path).c_str()) == 0;
}

namespace {

// Owns one kernel handle and closes it when it goes out of scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

bool flush_file(const char* path) {
  // FlushFileBuffers needs a handle with write access; sharing everything
  // lets the flush run beside any other reader or writer of the file.
  const OwnedHandle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.get() != INVALID_HANDLE_VALUE && FlushFileBuffers(file.get()) != 0;
}

bool flush_folder(const char*) {
  return true;
}

std::FILE* create_new_file(const char* path) {
  // _O_EXCL refuses an existing item of the name, a link or junction too.
  const int descriptor =
      _wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (descriptor < 0)
    return nullptr;
  std::FILE* file = _fdopen(descriptor, "wb");
  if (file == nullptr)
    _close(descriptor);
  return file;
}

bool set_modified_time(const char* path, std::int64_t seconds) {
  struct __utimbuf64 times;
  times.actime = _time64(nullptr);
  times.modtime = static_cast<__time64_t>(seconds);
  return _wutime64(wide(path).c_str(), &times) == 0;
}

void start_write_back(const char*) {}

bool apply_unpacked_mode(const char*, unsigned) {
  return true;
}

bool flush_file_system(const char*) {
  return false;
}

unsigned usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
    for (; process != 0; process &= process - 1) ++count;
  }
  return count > 0 ? count : 1;
}

bool start_detached_thread(void (*body)(void*), void* argument) {
  // _beginthread closes its handle itself when the thread ends: nothing to keep.
  return _beginthread(body, 0, argument) != static_cast<std::uintptr_t>(-1);
}

bool run_and_wait(const char* program, const char* arguments) {
  // With arguments the child splits the command line itself, so the program
  // path is quoted: otherwise a path with a space reaches it in pieces.
  // Without arguments Windows uses the application name as the command line.
  std::wstring command_line;
  if (arguments != nullptr)
    command_line = wide(std::string("\"") + program + "\" " + arguments);
  wchar_t* command = arguments != nullptr ? command_line.data() : nullptr;

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(wide(program).c_str(), command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process)) {
    return false;
  }
  // Declared thread first, so the process handle is closed first.
  const OwnedHandle thread(process.hThread);
  const OwnedHandle child(process.hProcess);
  return WaitForSingleObject(child.get(), INFINITE) == WAIT_OBJECT_0;
}

}  // namespace platform
