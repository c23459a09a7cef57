# The warning list of the project's own code, in one place: the programs and
# their tests on both platforms, the native test of the Windows program
# (tests/windows) and the fuzz targets all compile with it.
#
# Contract: after include(), every target that this folder and the folders
# below it define compiles with these warnings, and treats them as errors when
# BRINDEL_WERROR is on.
option(BRINDEL_WERROR "Treat compiler warnings as errors" OFF)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(BRINDEL_WERROR)
  add_compile_options(-Werror)
endif()
