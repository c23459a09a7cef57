# The library test_support (namespace test_support), without the support
# folder's own tests, for every build that has tests: the main build
# (tests/support/CMakeLists.txt, Linux and the Windows cross build) and the
# native project of the Windows program's end-to-end test
# (tests/windows/CMakeLists.txt). Needs Threads::Threads (cmake/dependencies.cmake).
#
# Every build gets the file reader and the test data; a POSIX host also gets
# child processes, temporary folders, the HTTP test server, the test proxy
# (Debian's tinyproxy) and the caching proxy (Debian's squid), which start
# programs and open sockets the POSIX way. What needs an X display or
# cpp-httplib the main build adds in tests/support/CMakeLists.txt, so that
# the end-to-end project stays free of both.
set(brindel_test_support_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(test_support STATIC ${brindel_test_support_dir}/file_content.cc
                                ${brindel_test_support_dir}/test_data.cc)
target_include_directories(test_support PUBLIC ${brindel_test_support_dir})
if(NOT WIN32)
  target_sources(test_support PRIVATE
    ${brindel_test_support_dir}/temp_dir.cc
    ${brindel_test_support_dir}/file_edit.cc
    ${brindel_test_support_dir}/open_watch.cc
    ${brindel_test_support_dir}/exit_status.cc
    ${brindel_test_support_dir}/subprocess.cc
    ${brindel_test_support_dir}/http_test_server.cc
    ${brindel_test_support_dir}/http_test_server_io.cc
    ${brindel_test_support_dir}/http_test_server_ranges.cc
    ${brindel_test_support_dir}/test_proxy.cc
    ${brindel_test_support_dir}/caching_proxy.cc)
  target_link_libraries(test_support PUBLIC Threads::Threads)
endif()
