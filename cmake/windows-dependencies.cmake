# The dependencies of the Windows build: static libraries that
# scripts/build-windows built from Debian's sources (found through the
# toolchain file's search root), and zlib from Debian's mingw-w64 package.
# They take the names the Linux build gets from pkg-config and X11, so the
# targets that use them are the same on both platforms.
find_path(CURL_INCLUDE_DIR curl/curl.h REQUIRED)
find_library(CURL_LIBRARY NAMES libcurl.a curl REQUIRED)
find_path(LIBARCHIVE_INCLUDE_DIR archive.h REQUIRED)
find_library(LIBARCHIVE_LIBRARY NAMES libarchive.a archive REQUIRED)
find_path(FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
find_library(FLTK_LIBRARY NAMES libfltk.a fltk REQUIRED)
find_library(ZLIB_STATIC_LIBRARY NAMES libz.a REQUIRED)

add_library(PkgConfig::CURL INTERFACE IMPORTED)
target_include_directories(PkgConfig::CURL INTERFACE ${CURL_INCLUDE_DIR})
target_compile_definitions(PkgConfig::CURL INTERFACE CURL_STATICLIB)
# Schannel, Windows' own TLS, and Windows sockets.
target_link_libraries(PkgConfig::CURL INTERFACE ${CURL_LIBRARY} ${ZLIB_STATIC_LIBRARY}
                                                 ws2_32 crypt32 secur32 bcrypt advapi32 winmm)

add_library(PkgConfig::LIBARCHIVE INTERFACE IMPORTED)
target_include_directories(PkgConfig::LIBARCHIVE INTERFACE ${LIBARCHIVE_INCLUDE_DIR})
target_compile_definitions(PkgConfig::LIBARCHIVE INTERFACE LIBARCHIVE_STATIC)
target_link_libraries(PkgConfig::LIBARCHIVE INTERFACE ${LIBARCHIVE_LIBRARY}
                                                      ${ZLIB_STATIC_LIBRARY} bcrypt)

add_library(fltk_shared INTERFACE)
target_include_directories(fltk_shared SYSTEM INTERFACE ${FLTK_INCLUDE_DIR})
target_link_libraries(fltk_shared INTERFACE ${FLTK_LIBRARY} comctl32 ws2_32 ole32 uuid gdi32
                                            comdlg32 Threads::Threads)
