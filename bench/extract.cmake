# extract_archive against unzip and bsdtar (scripts/bench-extract).
if(TARGET brindel_extract)
  add_executable(extract_bench_archives ${CMAKE_CURRENT_LIST_DIR}/extract_archives.cc)
  target_link_libraries(extract_bench_archives PRIVATE PkgConfig::LIBARCHIVE)
  add_executable(extract_bench ${CMAKE_CURRENT_LIST_DIR}/extract_bench.cc)
  target_link_libraries(extract_bench PRIVATE brindel_extract)
endif()
