# Cross-builds 64-bit Windows programs with Debian's mingw-w64 toolchain.
# The -posix compilers give std::thread and std::mutex. Programs are linked
# fully static (libgcc, libstdc++, winpthread and every dependency), so the
# .exe needs only the DLLs that every Windows has.
#
# BRINDEL_MINGW_DEPS names the folder where scripts/build-windows installed
# the dependencies built for Windows (curl, FLTK, libarchive).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRINDEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRINDEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRINDEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRINDEL_MINGW_TRIPLE}-windres)

# try_compile projects read this file again: hand them the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRINDEL_MINGW_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${BRINDEL_MINGW_TRIPLE})
if(BRINDEL_MINGW_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${BRINDEL_MINGW_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
