# The launcher as a Windows program: GUI subsystem (no console window), and
# an entry point that hands `main` its arguments in UTF-8 (see
# src/utils/platform/win32_entry.c).
if(TARGET brindellauncher)
  target_sources(brindellauncher PRIVATE
                 ${PROJECT_SOURCE_DIR}/src/utils/platform/win32_entry.c)
  target_link_options(brindellauncher PRIVATE -mwindows -municode)
endif()
