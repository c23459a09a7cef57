# The transfer: one URL into one local file over libcurl.
add_library(brindel_download STATIC
  ${CMAKE_CURRENT_LIST_DIR}/download.cc
  ${CMAKE_CURRENT_LIST_DIR}/download_target.cc
  ${CMAKE_CURRENT_LIST_DIR}/download_timeouts.cc)
target_include_directories(brindel_download PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brindel_download PUBLIC brindel_utils PkgConfig::CURL)
