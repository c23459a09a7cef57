# Writes one tool's gzip'ed manual page with help2man: cmake -P manual.cmake
# with PROGRAM (the built tool), NAME, DESCRIPTION (the NAME section's one
# line), VERSION, SUBCOMMANDS (a list, each one's --help added to the page),
# HELP2MAN, GZIP and OUTPUT (the .1.gz to write).
#
# The tools have no --version, so the version is given to help2man; a
# subcommand's own --help goes into a section of its own, since help2man
# reads only the tool's.
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
set(page ${folder}/${NAME}.1)
set(include_file ${folder}/${NAME}.h2m)

set(sections "")
foreach(subcommand IN LISTS SUBCOMMANDS)
  execute_process(COMMAND ${PROGRAM} ${subcommand} --help OUTPUT_VARIABLE help
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NAME} ${subcommand} --help failed: ${result}")
  endif()
  # roff takes a leading dot or quote as a request and a backslash as an escape.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND sections ".SS ${subcommand}\n.nf\n${help}.fi\n")
endforeach()
set(include_option "")
if(sections)
  file(WRITE ${include_file} "[SUBCOMMANDS]\n${sections}")
  set(include_option --include=${include_file})
endif()

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${DESCRIPTION} --version-string=${VERSION}
          ${include_option} --output=${page} ${PROGRAM}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${NAME}: ${result}")
endif()
# -n: no name or time in the gzip header, so the same page gives the same bytes.
execute_process(COMMAND ${GZIP} -9 -n -f ${page} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}: ${result}")
endif()
