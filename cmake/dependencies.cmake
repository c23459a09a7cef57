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
#   brindel::zlib     zlib (the CRC-32 of the package's entries, and the
#                     inflating of its large ones)
#   brindel::deflate  libdeflate (the inflating of the package's small entries)
#   brindel::zstd     libzstd (the package's Zstandard entries)
#   brindel::blake3   BLAKE3 (the file hash), the official C code built here as
#                     a static library from BRINDEL_BLAKE3_SOURCE_DIR, with its
#                     assembly for x86-64 and its portable code elsewhere
# and on Linux, where the operator's tools and the tests run:
#   brindel::httplib  cpp-httplib
#   brindel::openssl  OpenSSL (the tests' TLS server)
#   brindel::x11      Xlib
#   brindel::xcb      XCB
#   brindel::cli11    CLI11 (the publishing tool's command line)
# Threads::Threads is found here too. A library that is missing stops the
# configuration.
find_package(Threads REQUIRED)

# brindel::blake3, on both platforms: the official BLAKE3 C implementation,
# compiled here because Debian ships it as source only, in the "c" folder of
# the Rust crate that librust-blake3-dev installs (scripts/install-deps and
# scripts/install-deps-windows). Linux and Windows compile the same files.
#
# x86-64 gets the upstream assembly for SSE2, SSE4.1, AVX2 and AVX-512 (the
# unix flavour, or windows_gnu for mingw), and blake3_dispatch.c picks the
# widest one the processor has at run time. Any other processor gets the
# portable code only.
set(BRINDEL_BLAKE3_VERSION 1.3.1)
set(BRINDEL_BLAKE3_SOURCE_DIR "/usr/share/cargo/registry/blake3-${BRINDEL_BLAKE3_VERSION}/c"
    CACHE PATH "The c folder of BLAKE3 ${BRINDEL_BLAKE3_VERSION}'s sources, as Debian ships them")
if(NOT EXISTS "${BRINDEL_BLAKE3_SOURCE_DIR}/blake3_dispatch.c")
  message(FATAL_ERROR "No BLAKE3 sources in \"${BRINDEL_BLAKE3_SOURCE_DIR}\": install "
                      "librust-blake3-dev (scripts/install-deps)")
endif()

enable_language(C)
set(brindel_blake3_sources blake3.c blake3_dispatch.c blake3_portable.c)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  enable_language(ASM)
  if(WIN32)
    set(brindel_blake3_flavour windows_gnu)
  else()
    set(brindel_blake3_flavour unix)
  endif()
  foreach(level sse2 sse41 avx2 avx512)
    list(APPEND brindel_blake3_sources blake3_${level}_x86-64_${brindel_blake3_flavour}.S)
  endforeach()
  set(brindel_blake3_definitions "")
else()
  set(brindel_blake3_definitions BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512
                                 BLAKE3_USE_NEON=0)
endif()
list(TRANSFORM brindel_blake3_sources PREPEND "${BRINDEL_BLAKE3_SOURCE_DIR}/")

# Built only for the programs that link it.
add_library(brindel_blake3 STATIC EXCLUDE_FROM_ALL ${brindel_blake3_sources})
add_library(brindel::blake3 ALIAS brindel_blake3)
target_include_directories(brindel_blake3 SYSTEM PUBLIC "${BRINDEL_BLAKE3_SOURCE_DIR}")
target_compile_definitions(brindel_blake3 PRIVATE ${brindel_blake3_definitions})
# Upstream's code, compiled as it is: the project's warning list is for the
# project's own code.
target_compile_options(brindel_blake3 PRIVATE -w)

if(WIN32)
  # Cross-built by scripts/build-windows: static libraries that it built from
  # Debian's sources (found through the toolchain file's search root), and
  # zlib from Debian's mingw-w64 package. Static names only, so that the
  # program needs no DLL that Windows lacks; the system DLLs that Windows
  # would look for beside the program are delay-loaded (delay_load.cmake).
  include(${CMAKE_CURRENT_LIST_DIR}/delay_load.cmake)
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
  find_path(BRINDEL_ZSTD_INCLUDE_DIR zstd.h REQUIRED)
  find_library(BRINDEL_ZSTD_LIBRARY NAMES libzstd.a REQUIRED)
  find_path(BRINDEL_DEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
  find_library(BRINDEL_DEFLATE_LIBRARY NAMES libdeflate.a REQUIRED)

  add_library(brindel::curl INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::curl INTERFACE ${BRINDEL_CURL_INCLUDE_DIR})
  target_compile_definitions(brindel::curl INTERFACE CURL_STATICLIB)
  # Schannel, Windows' own TLS, and Windows sockets.
  target_link_libraries(brindel::curl INTERFACE ${BRINDEL_CURL_LIBRARY} ${BRINDEL_ZLIB_LIBRARY}
                                                ws2_32 brindel::delay_crypt32
                                                brindel::delay_secur32 brindel::delay_bcrypt
                                                advapi32 winmm)

  add_library(brindel::archive INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::archive INTERFACE ${BRINDEL_ARCHIVE_INCLUDE_DIR})
  target_compile_definitions(brindel::archive INTERFACE LIBARCHIVE_STATIC)
  # libarchive reads the zip's Zstandard entries through libzstd.
  target_link_libraries(brindel::archive INTERFACE ${BRINDEL_ARCHIVE_LIBRARY}
                                                   ${BRINDEL_ZLIB_LIBRARY} ${BRINDEL_ZSTD_LIBRARY}
                                                   brindel::delay_bcrypt)

  add_library(brindel::fltk INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::fltk INTERFACE ${BRINDEL_FLTK_INCLUDE_DIR})
  target_link_libraries(brindel::fltk INTERFACE ${BRINDEL_FLTK_LIBRARY} brindel::delay_comctl32
                                                ws2_32 ole32 uuid gdi32 comdlg32 Threads::Threads)

  add_library(brindel::zlib INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::zlib INTERFACE ${BRINDEL_ZLIB_INCLUDE_DIR})
  target_link_libraries(brindel::zlib INTERFACE ${BRINDEL_ZLIB_LIBRARY})

  add_library(brindel::zstd INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::zstd INTERFACE ${BRINDEL_ZSTD_INCLUDE_DIR})
  target_link_libraries(brindel::zstd INTERFACE ${BRINDEL_ZSTD_LIBRARY})

  add_library(brindel::deflate INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::deflate INTERFACE ${BRINDEL_DEFLATE_INCLUDE_DIR})
  target_link_libraries(brindel::deflate INTERFACE ${BRINDEL_DEFLATE_LIBRARY})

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
  brindel_pkg_config(zstd libzstd)
  brindel_pkg_config(deflate libdeflate)
  # Header-only: the check subcommand's --json output, and the tests that read it.
  brindel_pkg_config(json nlohmann_json)

  # FLTK 1.3 has no pkg-config file; its library is the shared one.
  find_path(BRINDEL_FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
  find_library(BRINDEL_FLTK_LIBRARY NAMES fltk REQUIRED)
  add_library(brindel::fltk INTERFACE IMPORTED GLOBAL)
  target_include_directories(brindel::fltk INTERFACE ${BRINDEL_FLTK_INCLUDE_DIR})
  target_link_libraries(brindel::fltk INTERFACE ${BRINDEL_FLTK_LIBRARY} brindel::x11
                                                Threads::Threads)
endif()
