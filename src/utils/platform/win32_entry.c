/* The Windows entry point of the launcher: keeps DLLs planted beside the
 * program from loading, then hands `main` its arguments in UTF-8, converted
 * from the process's wide-character command line.
 *
 * The program is started from wherever the participant saved it, often the
 * downloads folder, and Windows looks for a DLL that is not one of its known
 * DLLs in the program's folder first. The system DLLs of that kind that the
 * program needs are delay-loaded (cmake/delay_load.cmake), and the process's
 * first code, `brindel_start` (the linker's entry point), restricts where any
 * DLL is looked for to the system folder before the C runtime starts, so
 * before any constructor or `main` can load one. Should Windows refuse that,
 * the program ends rather than run unprotected. It then loads each of those
 * DLLs from the system folder: whoever asks for one by name later, also a
 * system DLL with a search path of its own, gets the one in the process.
 *
 * The toolkit's own Windows entry point does this for other compilers, but
 * with mingw-w64 its start-up code calls `main` directly, with arguments in
 * the ANSI code page, and never the toolkit's WinMain. The program is linked
 * with -municode, so the start-up code calls `wmain` below, and with -mwindows,
 * so it runs in the GUI subsystem without a console. The value that `main`
 * returns becomes the process exit code.
 *
 * C, not C++: C++ forbids calling `main`. */
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

#include "delay_loaded_dlls.h"

extern int main(int argc, char** argv);
/* mingw-w64's start-up code for a GUI program: initialises the C runtime,
 * runs the constructors, calls `wmain` and ends the process. */
extern int WinMainCRTStartup(void);

int brindel_start(void);
int brindel_start(void) {
  if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
    ExitProcess(EXIT_FAILURE);
  /* One the system lacks stays unloaded; its first call fails as it would. */
  for (size_t i = 0; i < sizeof kDelayLoadedDlls / sizeof kDelayLoadedDlls[0]; ++i)
    LoadLibraryExW(kDelayLoadedDlls[i], NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return WinMainCRTStartup();
}

/* A new UTF-8 copy of `wide`, or NULL when memory ran out. */
static char* utf8_from_wide(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
  char* text = malloc(size > 0 ? (size_t)size : 1u);
  if (text == NULL)
    return NULL;
  text[0] = '\0';
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, NULL, NULL);
  return text;
}

int wmain(int argc, wchar_t** wide_argv) {
  /* The arguments live as long as the process, as `main` expects. */
  char** argv = calloc((size_t)argc + 1u, sizeof *argv);
  if (argv == NULL)
    return EXIT_FAILURE;
  for (int i = 0; i < argc; ++i) {
    argv[i] = utf8_from_wide(wide_argv[i]);
    if (argv[i] == NULL)
      return EXIT_FAILURE;
  }
  argv[argc] = NULL;
  return main(argc, argv);
}
