# The busy indicator window and its thread.
add_library(brindel_busy_indicator STATIC ${CMAKE_CURRENT_LIST_DIR}/busy_indicator.cc)
target_include_directories(brindel_busy_indicator PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brindel_busy_indicator PUBLIC brindel_platform fltk_shared)
