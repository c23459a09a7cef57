# The libraries the build uses, found once for the whole tree.
#
# Contract: after include() these targets exist, each carrying the include
# folders, definitions and link lines of its library on the platform being
# built, so that every target names its dependencies the same way on Linux and
# on Windows:
#   brindel::curl     libcurl
#   brindel::archive  libarchive
#   brindel::fltk     FLTK, with what it needs beneath it (X11 on Linux)
#   brindel::sodium   libsodium (the signed manifest)
#   brindel::zlib     zlib (the CRC-32 of the package's entries)
# and on Linux, where the operator's tools and the tests run:
#   brindel::httplib  cpp-httplib
#   brindel::openssl  OpenSSL (the tests' TLS server)
#   brindel::x11      Xlib
#   brindel::xcb      XCB
#   brindel::cli11    CLI11 (the publishing tool's command line)
# Threads::Threads is found here too. A library that is missing stops the
# configuration.
find_package(Threads REQUIRED)

if(WIN32)
  # Cross-built by scripts/build-windows: static libraries that it built from
  # Debian's sources (found through the toolchain file's search root), and
  # zlib from Debian's mingw-w64 package. Static names only, so that the
  # program needs no DLL that Windows lacks.
  find_path(BRINDEL_CURL_INCLUDE_DIR curl/curl.h REQUIRED)
  find_library(BRINDEL_CURL_LIBRARY NAMES libcurl.a REQUIRED)
  find_path(BRINDEL_ARCHIVE_INCLUDE_DIR archive.h REQUIRED)
  find_library(BRINDEL_ARCHIVE_LIBRARY NAMES libarchive.a REQUIRED)
  find_path(BRINDEL_FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
  find_library(BRINDEL_FLTK_LIBRARY NAMES libfltk.a REQUIRED)
  find_path(BRINDEL_SODIUM_INCLUDE_DIR sodium.h REQUIRED)
  find_library(BRINDEL_SODIUM_LIBRARY NAMES libsodium.a REQUIRED)
  find_library(BRINDEL_ZLIB_LIBRARY NAMES libz.a REQUIRED)
  find_path(BRINDEL_ZLIB_INCLUDE_DIR zlib.h REQUIRED)

  add_library(brindel::curl INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::curl INTERFACE ${BRINDEL_CURL_INCLUDE_DIR})
  target_compile_definitions(brindel::curl INTERFACE CURL_STATICLIB)
  # Schannel, Windows' own TLS, and Windows sockets.
  target_link_libraries(brindel::curl INTERFACE ${BRINDEL_CURL_LIBRARY} ${BRINDEL_ZLIB_LIBRARY}
                                                ws2_32 crypt32 secur32 bcrypt advapi32 winmm)

  add_library(brindel::archive INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::archive INTERFACE ${BRINDEL_ARCHIVE_INCLUDE_DIR})
  target_compile_definitions(brindel::archive INTERFACE LIBARCHIVE_STATIC)
  target_link_libraries(brindel::archive INTERFACE ${BRINDEL_ARCHIVE_LIBRARY}
                                                   ${BRINDEL_ZLIB_LIBRARY} bcrypt)

  add_library(brindel::fltk INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::fltk INTERFACE ${BRINDEL_FLTK_INCLUDE_DIR})
  target_link_libraries(brindel::fltk INTERFACE ${BRINDEL_FLTK_LIBRARY} comctl32 ws2_32 ole32
                                                uuid gdi32 comdlg32 Threads::Threads)

  add_library(brindel::zlib INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::zlib INTERFACE ${BRINDEL_ZLIB_INCLUDE_DIR})
  target_link_libraries(brindel::zlib INTERFACE ${BRINDEL_ZLIB_LIBRARY})

  add_library(brindel::sodium INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::sodium INTERFACE ${BRINDEL_SODIUM_INCLUDE_DIR})
  target_compile_definitions(brindel::sodium INTERFACE SODIUM_STATIC)
  # Its random source is advapi32's RtlGenRandom.
  target_link_libraries(brindel::sodium INTERFACE ${BRINDEL_SODIUM_LIBRARY} advapi32)
else()
  find_package(PkgConfig REQUIRED)
  # brindel::<name> from the pkg-config module <module>.
  function(brindel_pkg_config name module)
    string(TOUPPER "BRINDEL_${name}" prefix)
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
    add_library(brindel::${name} ALIAS PkgConfig::${prefix})
  endfunction()

  brindel_pkg_config(curl libcurl)
  brindel_pkg_config(archive libarchive)
  # Debian builds cpp-httplib as a library with TLS and compression support;
  # its pkg-config flags make the header match that build.
  brindel_pkg_config(httplib cpp-httplib)
  brindel_pkg_config(openssl openssl)
  brindel_pkg_config(x11 x11)
  brindel_pkg_config(xcb xcb)
  brindel_pkg_config(sodium libsodium)
  brindel_pkg_config(cli11 CLI11)
  brindel_pkg_config(zlib zlib)

  # FLTK 1.3 has no pkg-config file; its library is the shared one.
  find_path(BRINDEL_FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
  find_library(BRINDEL_FLTK_LIBRARY NAMES fltk REQUIRED)
  add_library(brindel::fltk INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::fltk INTERFACE ${BRINDEL_FLTK_INCLUDE_DIR})
  target_link_libraries(brindel::fltk INTERFACE ${BRINDEL_FLTK_LIBRARY} brindel::x11
                                                Threads::Threads)
endif()
