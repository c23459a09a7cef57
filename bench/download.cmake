# download_file against the curl tool on a large file (scripts/bench-download).
add_executable(download_bench ${CMAKE_CURRENT_LIST_DIR}/download_bench.cc)
target_link_libraries(download_bench PRIVATE brindel_download)
