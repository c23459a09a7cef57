# Processor time of the busy indicator while it animates (scripts/bench-busy).
if(TARGET brindel_busy_indicator)
  add_executable(busy_cpu ${CMAKE_CURRENT_LIST_DIR}/busy_cpu.cc)
  target_link_libraries(busy_cpu PRIVATE brindel_busy_indicator fltk_shared)
endif()
