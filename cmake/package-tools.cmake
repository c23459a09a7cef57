# The operator's tools as a Debian package (scripts/package-tools).
#
# Contract: the install rules here put brindel-publish and brindel-serve in
# bin, a gzip'ed manual page for each in share/man/man1 and the package's
# copyright and changelog in share/doc/<package>, all in the component
# "tools" and nothing else in it; CPack's DEB generator packages that
# component only, with its dependencies taken from the shared libraries the
# programs link (dpkg-shlibdeps). The manual pages are made at build time by
# help2man from the programs' own --help, so they never drift from it. Used
# only with BRINDEL_TOOLS_PACKAGE=ON, in a build folder of its own, so that a
# development build needs no help2man.
include(GNUInstallDirs)

set(BRINDEL_TOOLS_PACKAGE_NAME brindel-tools)
set(BRINDEL_TOOLS_COMPONENT tools)
set(BRINDEL_TOOLS_PACKAGE_MAINTAINER "brindellauncher operators <operators@brindellauncher.invalid>"
    CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")
set(BRINDEL_TOOLS_PACKAGE_COPYRIGHT "the brindellauncher authors"
    CACHE STRING "Who holds the copyright of the tools, for the package's copyright file")
set(BRINDEL_TOOLS_PACKAGE_LICENSE "All rights reserved."
    CACHE STRING "The licence the package's copyright file states")

find_program(BRINDEL_HELP2MAN help2man REQUIRED)
find_program(BRINDEL_GZIP gzip REQUIRED)

# A manual page per tool, from its --help (and its subcommands' --help).
set(brindel_tool_manuals "")
function(brindel_tool_manual tool description)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/manuals/${tool}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${tool}> -DNAME=${tool}
            "-DDESCRIPTION=${description}" -DVERSION=${PROJECT_VERSION}
            "-DSUBCOMMANDS=${ARGN}" -DHELP2MAN=${BRINDEL_HELP2MAN} -DGZIP=${BRINDEL_GZIP}
            -DOUTPUT=${page} -P ${CMAKE_CURRENT_LIST_DIR}/package-tools/manual.cmake
    DEPENDS ${tool} ${CMAKE_CURRENT_LIST_DIR}/package-tools/manual.cmake
    COMMENT "Manual page of ${tool}"
    VERBATIM)
  set(brindel_tool_manuals ${brindel_tool_manuals} ${page} PARENT_SCOPE)
endfunction()
brindel_tool_manual(brindel-publish
                    "write, sign and check a distribution folder for the launcher" keygen resign
                    check)
brindel_tool_manual(brindel-serve "serve a distribution folder on 127.0.0.1 for a local trial")
add_custom_target(brindel_tool_manuals ALL DEPENDS ${brindel_tool_manuals})

# The copyright file and the changelog that Debian's policy asks of every
# package, dated by SOURCE_DATE_EPOCH when it is set, so that two builds of
# the same sources give the same package.
set(brindel_doc ${CMAKE_CURRENT_BINARY_DIR}/package-doc)
string(TIMESTAMP BRINDEL_TOOLS_PACKAGE_YEAR "%Y" UTC)
string(TIMESTAMP BRINDEL_TOOLS_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package-tools/copyright.in ${brindel_doc}/copyright
               @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package-tools/changelog.in ${brindel_doc}/changelog
               @ONLY)
add_custom_command(
  OUTPUT ${brindel_doc}/changelog.gz
  COMMAND ${BRINDEL_GZIP} -9 -n -f -k ${brindel_doc}/changelog
  DEPENDS ${brindel_doc}/changelog
  VERBATIM)
add_custom_target(brindel_tool_changelog ALL DEPENDS ${brindel_doc}/changelog.gz)

# Debian's policy wants 0755 folders whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(brindel_tools_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${BRINDEL_TOOLS_PACKAGE_NAME})
install(TARGETS brindel-publish brindel-serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT ${BRINDEL_TOOLS_COMPONENT})
install(FILES ${brindel_tool_manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT ${BRINDEL_TOOLS_COMPONENT})
install(FILES ${brindel_doc}/copyright ${brindel_doc}/changelog.gz
        DESTINATION ${brindel_tools_doc_dir} COMPONENT ${BRINDEL_TOOLS_COMPONENT})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${BRINDEL_TOOLS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The tools' component only, as one package: never the launcher or a test.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${BRINDEL_TOOLS_COMPONENT})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME ${BRINDEL_TOOLS_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BRINDEL_TOOLS_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator tools for the Halvory survey launcher")
# CPack puts the summary first, as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "brindel-publish writes a distribution folder for the survey launcher from a\n\
survey package folder, signs it with an Ed25519 key pair that it makes, and\n\
signs it again before it expires, and checks a served distribution and its\n\
mirrors as the launchers fetch it. brindel-serve serves such a folder over\n\
HTTP on 127.0.0.1 for a local trial of the launcher.")
include(CPack)
