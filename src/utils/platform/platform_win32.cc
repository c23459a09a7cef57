// Windows implementation of the platform layer, with the run-time library's
// and the Windows API's own calls.
#include "platform.h"

#include <direct.h>
#include <process.h>
#include <windows.h>

#include <string>

void sleep_ms(unsigned milliseconds) { Sleep(milliseconds); }

namespace platform {

const char kPathSeparator = '\\';

bool make_dir(const char* path) { return _mkdir(path) == 0; }

bool change_dir(const char* path) { return _chdir(path) == 0; }

bool start_detached_thread(void (*body)(void*), void* argument) {
  // _beginthread closes its handle itself when the thread ends: nothing to keep.
  return _beginthread(body, 0, argument) != static_cast<uintptr_t>(-1L);
}

bool run_and_wait(const char* program, const char* arguments) {
  // With arguments the child splits the command line itself, so the program
  // path is quoted: otherwise a path with a space reaches it in pieces.
  std::string command_line;
  if (arguments != nullptr) {
    command_line = std::string("\"") + program + "\" " + arguments;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  char* command = arguments != nullptr ? command_line.data() : nullptr;
  if (!CreateProcessA(program, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

}  // namespace platform
