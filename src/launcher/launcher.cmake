# The launcher: a core that runs without a display (tests drive it with a
# user interface of their own) and the program with the FLTK user interface.
set(launcher_dir ${CMAKE_CURRENT_LIST_DIR})

# Unpacking and copying; needs neither the server nor the toolkit.
add_library(brindel_extract STATIC
  ${launcher_dir}/archive_entry_rules.cc
  ${launcher_dir}/archive_io.cc
  ${launcher_dir}/copy_file.cc
  ${launcher_dir}/extract_archive.cc
  ${launcher_dir}/folder_guard.cc)
if(WIN32)
  target_sources(brindel_extract PRIVATE ${launcher_dir}/time_zone_win32.cc)
else()
  target_sources(brindel_extract PRIVATE ${launcher_dir}/time_zone_posix.cc)
endif()
target_include_directories(brindel_extract PUBLIC ${launcher_dir})
target_link_libraries(brindel_extract PUBLIC PkgConfig::LIBARCHIVE)

if(TARGET brindel_download)
  add_library(brindel_launcher_core STATIC
    ${launcher_dir}/game_data.cc
    ${launcher_dir}/launcher_sequence.cc
    ${launcher_dir}/settings.cc
    ${launcher_dir}/version_text.cc)
  target_include_directories(brindel_launcher_core PUBLIC ${launcher_dir})
  target_compile_definitions(brindel_launcher_core
    PRIVATE BRINDEL_SERVER_BASE_URL="${SERVER_BASE_URL}")
  target_link_libraries(brindel_launcher_core PUBLIC brindel_extract brindel_utils brindel_download)
endif()

if(TARGET brindel_launcher_core AND TARGET brindel_busy_indicator)
  add_executable(brindellauncher
    ${launcher_dir}/brindellauncher.cc
    ${launcher_dir}/fltk_user_interface.cc)
  target_link_libraries(brindellauncher PRIVATE
    brindel_launcher_core brindel_busy_indicator fltk_shared)
endif()
