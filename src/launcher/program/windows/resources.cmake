# The Windows resources of brindellauncher.exe: an application manifest, an
# icon and the version information that Explorer's properties, the task
# manager and Windows' installer prompts show.
#
# Contract: the program carries the manifest (brindellauncher.manifest.in),
# the icon (BRINDEL_WINDOWS_ICON, or else the one make-icon draws) and a
# VERSIONINFO whose file and product version is LAUNCHER_VERSION of
# fixed_names.h; right after linking, check-resources reads all three back
# from the program and fails the build when one is missing or differs.
# scripts/build-windows checks the signed program the same way and takes the
# description it signs under from brindellauncher-resources.txt.

# What a participant sees in the file's properties; the company and the
# copyright are for whoever hands the program out, with neutral defaults as
# the tools' package has.
set(BRINDEL_WINDOWS_PRODUCT "Halvory survey launcher")
set(BRINDEL_WINDOWS_DESCRIPTION "Halvory survey launcher")
set(BRINDEL_WINDOWS_COMPANY_NAME "the brindellauncher authors"
    CACHE STRING "CompanyName in the version information of brindellauncher.exe")
set(BRINDEL_WINDOWS_COPYRIGHT "Copyright the brindellauncher authors"
    CACHE STRING "LegalCopyright in the version information of brindellauncher.exe")
set(BRINDEL_WINDOWS_ICON "" CACHE FILEPATH
    "An icon file (.ico) for brindellauncher.exe in place of the project's own")

# The launcher's version is the number it compares with the server's; the
# project's version must be the same, or the package and the program would
# disagree about which launcher this is.
set(brindel_fixed_names ${CMAKE_CURRENT_SOURCE_DIR}/../fixed_names/fixed_names.h)
file(STRINGS ${brindel_fixed_names} brindel_version_line
     REGEX "^constexpr int LAUNCHER_VERSION = [0-9]+")
string(REGEX REPLACE "^constexpr int LAUNCHER_VERSION = ([0-9]+).*$" "\\1" brindel_launcher_version
                     "${brindel_version_line}")
if(NOT brindel_launcher_version MATCHES "^[0-9]+$")
  message(FATAL_ERROR "cannot read LAUNCHER_VERSION from ${brindel_fixed_names}")
endif()
if(NOT brindel_launcher_version EQUAL PROJECT_VERSION_MAJOR)
  message(FATAL_ERROR "LAUNCHER_VERSION (${brindel_launcher_version}) differs from the project's "
                      "version (${PROJECT_VERSION}): give both the same number")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${brindel_fixed_names})
set(BRINDEL_WINDOWS_VERSION_DOTTED "${brindel_launcher_version}.0.0.0")
set(BRINDEL_WINDOWS_VERSION_COMMAS "${brindel_launcher_version},0,0,0")

set(brindel_resources ${CMAKE_CURRENT_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${brindel_resources})
if(BRINDEL_WINDOWS_ICON)
  # An icon file starts with a reserved zero and type 1.
  if(NOT EXISTS "${BRINDEL_WINDOWS_ICON}")
    message(FATAL_ERROR "BRINDEL_WINDOWS_ICON: no file ${BRINDEL_WINDOWS_ICON}")
  endif()
  file(READ "${BRINDEL_WINDOWS_ICON}" brindel_icon_start LIMIT 4 HEX)
  if(NOT brindel_icon_start STREQUAL "00000100")
    message(FATAL_ERROR "BRINDEL_WINDOWS_ICON: ${BRINDEL_WINDOWS_ICON} is no icon (.ico) file")
  endif()
  get_filename_component(BRINDEL_WINDOWS_ICON_FILE "${BRINDEL_WINDOWS_ICON}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BRINDEL_WINDOWS_ICON_FILE})
else()
  set(BRINDEL_WINDOWS_ICON_FILE ${brindel_resources}/brindellauncher.ico)
  add_custom_command(
    OUTPUT ${BRINDEL_WINDOWS_ICON_FILE}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/make-icon ${BRINDEL_WINDOWS_ICON_FILE}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/make-icon
    COMMENT "Drawing the launcher's icon"
    VERBATIM)
endif()

# Resource strings double their quotes; a line break has no place in them
# (nor in the list that check-resources reads).
foreach(value COMPANY_NAME COPYRIGHT PRODUCT DESCRIPTION)
  if(BRINDEL_WINDOWS_${value} MATCHES "[\r\n]")
    message(FATAL_ERROR "BRINDEL_WINDOWS_${value} holds a line break")
  endif()
  string(REPLACE "\"" "\"\"" brindel_rc_value "${BRINDEL_WINDOWS_${value}}")
  set(BRINDEL_WINDOWS_RC_${value} "${brindel_rc_value}")
endforeach()
set(BRINDEL_WINDOWS_RC_COMPANY "${BRINDEL_WINDOWS_RC_COMPANY_NAME}")
set(BRINDEL_WINDOWS_MANIFEST ${brindel_resources}/brindellauncher.manifest)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/brindellauncher.manifest.in
               ${BRINDEL_WINDOWS_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/brindellauncher.rc.in
               ${brindel_resources}/brindellauncher.rc @ONLY)
set_source_files_properties(${brindel_resources}/brindellauncher.rc PROPERTIES OBJECT_DEPENDS
                            "${BRINDEL_WINDOWS_ICON_FILE};${BRINDEL_WINDOWS_MANIFEST}")
target_sources(brindellauncher PRIVATE ${brindel_resources}/brindellauncher.rc)

# What the program must carry, for check-resources, one "name=value" a line.
set(BRINDEL_WINDOWS_RESOURCES_EXPECTED ${PROJECT_BINARY_DIR}/brindellauncher-resources.txt)
file(WRITE ${BRINDEL_WINDOWS_RESOURCES_EXPECTED}
     "version=${BRINDEL_WINDOWS_VERSION_DOTTED}\n"
     "icon=${BRINDEL_WINDOWS_ICON_FILE}\n"
     "ProductName=${BRINDEL_WINDOWS_PRODUCT}\n"
     "FileDescription=${BRINDEL_WINDOWS_DESCRIPTION}\n"
     "CompanyName=${BRINDEL_WINDOWS_COMPANY_NAME}\n"
     "LegalCopyright=${BRINDEL_WINDOWS_COPYRIGHT}\n"
     "OriginalFilename=brindellauncher.exe\n")
add_custom_command(
  TARGET brindellauncher
  POST_BUILD
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/check-resources $<TARGET_FILE:brindellauncher>
          ${BRINDEL_WINDOWS_RESOURCES_EXPECTED}
  COMMENT "Checking the manifest, icon and version information of brindellauncher.exe"
  VERBATIM)
