# Delay-loaded Windows DLLs. The launcher starts from the participant's
# downloads folder, and Windows looks for an imported DLL that is not one of
# its "known DLLs" in the program's own folder first: a DLL planted there
# under such a name would run with the participant's rights before the
# program's first line. So those DLLs are never ordinary imports. They are
# linked through delay-import libraries instead, and the entry
# (platform/win32_entry.c) restricts the search to the system folder and then
# loads each of them from there at once: a DLL that is already in the process
# is what any later request by its name gets, also from a system DLL that
# looks elsewhere (Wine's own Schannel asks for crypt32 that way).
#
# brindel_delay_loaded(<name>) defines brindel::delay_<name>, which stands in
# for mingw-w64's import library of <name>.dll: the same functions, loaded
# through mingw-w64's delay-load helper (libdelayimp). The delay-import
# library is made at configure time with dlltool from the functions that the
# toolchain's import library names.

# The DLLs that Windows would look for beside the program, imported by the
# launcher or its static dependencies. Extend it when the import check of
# scripts/build-windows names another.
set(BRINDEL_DELAY_LOADED_DLLS bcrypt comctl32 crypt32 secur32 winhttp)

find_program(BRINDEL_DLLTOOL NAMES ${BRINDEL_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
find_program(BRINDEL_NM NAMES ${BRINDEL_MINGW_TRIPLE}-nm nm REQUIRED)

function(brindel_delay_loaded name)
  find_library(BRINDEL_IMPORT_LIBRARY_${name} NAMES lib${name}.a REQUIRED)
  set(import_library ${BRINDEL_IMPORT_LIBRARY_${name}})
  set(folder ${CMAKE_BINARY_DIR}/delay_load)
  set(definition ${folder}/${name}.def)
  set(delay_library ${folder}/lib${name}_delay.a)
  file(MAKE_DIRECTORY ${folder})

  # An import library defines each function twice: as the stub the code calls
  # (type T) and as the pointer to it (__imp_, type I). The stubs name the
  # DLL's functions.
  execute_process(COMMAND ${BRINDEL_NM} -g --defined-only ${import_library}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot list the functions of ${import_library}")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ T [^\r\n]+" stubs "${symbols}")
  list(TRANSFORM stubs REPLACE "^[0-9a-fA-F]+ T " "")
  list(REMOVE_DUPLICATES stubs)
  list(JOIN stubs "\n" exports)
  file(WRITE ${definition} "LIBRARY ${name}.dll\nEXPORTS\n${exports}\n")

  execute_process(COMMAND ${BRINDEL_DLLTOOL} --input-def ${definition} --dllname ${name}.dll
                          --output-delaylib ${delay_library}
                  RESULT_VARIABLE failed ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "dlltool cannot make the delay-import library of ${name}.dll: ${error}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${import_library})

  add_library(brindel::delay_${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(brindel::delay_${name} INTERFACE ${delay_library} delayimp)
endfunction()

foreach(dll IN LISTS BRINDEL_DELAY_LOADED_DLLS)
  brindel_delay_loaded(${dll})
endforeach()

# The same names for the program's entry, which loads each from the system
# folder before anything else can ask for one (delay_loaded_dlls.h).
set(brindel_dll_names "")
foreach(dll IN LISTS BRINDEL_DELAY_LOADED_DLLS)
  string(APPEND brindel_dll_names "L\"${dll}.dll\", ")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/delay_load/delay_loaded_dlls.h
     "/* Written by cmake/delay_load.cmake. */\n"
     "static const wchar_t* const kDelayLoadedDlls[] = {${brindel_dll_names}};\n")
set(BRINDEL_DELAY_LOAD_INCLUDE_DIR ${CMAKE_BINARY_DIR}/delay_load)
