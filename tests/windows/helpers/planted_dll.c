/* A DLL that tells when it was loaded: on attaching to a process it creates
 * an empty file named like itself plus ".loaded", beside itself. The
 * end-to-end test plants copies of it, named like system DLLs, beside a
 * program, and reads from the files which of them the program loaded.
 *
 * C, and linked without libgcc's DLL, so that nothing but the system's own
 * DLLs stands between being found and being loaded. */
#include <wchar.h>
#include <windows.h>

static const wchar_t kSuffix[] = L".loaded";

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH)
    return TRUE;
  wchar_t path[MAX_PATH + sizeof kSuffix / sizeof kSuffix[0]];
  const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return TRUE;
  wcscpy(path + length, kSuffix);
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE)
    CloseHandle(file);
  return TRUE;
}
