# The Debian package (`make package`, or `cpack -G DEB` in a build folder). The
# programs keep their folder together, because the program folder is the folder of
# the executable: skins, sounds and the companion are found beside it. /usr/bin
# only holds links into it.
set(JOT_PROGRAM_DIR lib/jotfolio)
# `make package` builds what goes in; the package does not wait for every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The success sound, generated from its readable source.
set(jot_media ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Media)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${jot_media}/ok.wav
  COMMAND ${CMAKE_COMMAND} -E make_directory ${jot_media}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/resources/sounds/ok.py ${jot_media}/ok.wav
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/sounds/ok.py
  COMMENT "Writing Media/ok.wav")
add_custom_target(jot_sounds ALL DEPENDS ${jot_media}/ok.wav)

# The help pages and the terminal-editor launcher, beside the program so that the
# build tree runs like the installed one. The English page is the user guide.
set(jot_help ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Help)
set(jot_help_files ${jot_help}/help-en.html)
add_custom_command(OUTPUT ${jot_help}/help-en.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${jot_help}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/helpgen/md2help.py
    ${PROJECT_SOURCE_DIR}/docs/user-guide.md ${jot_help}/help-en.html
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/user-guide.md ${PROJECT_SOURCE_DIR}/tools/helpgen/md2help.py
  COMMENT "Writing Help/help-en.html from the user guide")
foreach(page help-zh.html help.css)
  add_custom_command(OUTPUT ${jot_help}/${page}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/help/${page} ${jot_help}/${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/help/${page})
  list(APPEND jot_help_files ${jot_help}/${page})
endforeach()
set(jot_terminal_editor ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/jotfolio-terminal-editor)
add_custom_command(OUTPUT ${jot_terminal_editor}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/jotfolio-terminal-editor ${jot_terminal_editor}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/jotfolio-terminal-editor)
add_custom_target(jot_help ALL DEPENDS ${jot_help_files} ${jot_terminal_editor})
add_dependencies(jotfolio jot_help)

install(TARGETS jotfolio Tendrel jotctl RUNTIME DESTINATION ${JOT_PROGRAM_DIR})
# Readable by every user whatever the build left them as (the atomic writer makes files 0600).
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Skin ${jot_media} ${jot_help} DESTINATION ${JOT_PROGRAM_DIR}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${jot_terminal_editor} DESTINATION ${JOT_PROGRAM_DIR})
foreach(program jotfolio jotctl)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${JOT_PROGRAM_DIR}/${program} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\" SYMBOLIC)")
endforeach()
install(FILES resources/desktop/jotfolio.desktop DESTINATION share/applications)
install(FILES resources/desktop/jotfolio.metainfo.xml DESTINATION share/metainfo RENAME org.jotfolio.Jotfolio.metainfo.xml)
install(FILES resources/icons/jotfolio.svg DESTINATION share/icons/hicolor/scalable/apps)
# Nothing in /etc/xdg/autostart: that would start Jotfolio for every user of the
# machine. "Start with the system" in the settings writes the user's own entry.

# Completion of jotctl's commands and options.
install(FILES resources/completion/jotctl.bash DESTINATION share/bash-completion/completions RENAME jotctl)
install(FILES resources/completion/_jotctl DESTINATION share/zsh/vendor-completions)

# The manual pages, from their scdoc sources; compressed as Debian wants them.
find_program(JOT_SCDOC scdoc)
if(NOT JOT_SCDOC)
  message(FATAL_ERROR "scdoc is missing (scripts/install-deps.sh build installs it): the manual pages are built with it")
endif()
set(jot_man ${CMAKE_BINARY_DIR}/man)
set(jot_man_pages)
foreach(page jotfolio jotctl)
  add_custom_command(OUTPUT ${jot_man}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${jot_man}
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${JOT_SCDOC} ${PROJECT_SOURCE_DIR}/resources/man/${page}.1.scd
      ${jot_man}/${page}.1
    COMMAND gzip -9nf ${jot_man}/${page}.1
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/${page}.1.scd
    COMMENT "Writing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND jot_man_pages ${jot_man}/${page}.1.gz)
endforeach()
add_custom_target(jot_man ALL DEPENDS ${jot_man_pages})
install(FILES ${jot_man_pages} DESTINATION share/man/man1)

# The maintainer: the address of the changelog's trailer and the Maintainer field.
set(JOT_PACKAGE_MAINTAINER_NAME "Jotfolio maintainers" CACHE STRING "Name of the package's maintainer")
set(JOT_PACKAGE_MAINTAINER_ADDRESS "maintainers@users.noreply.c-seed-3bd031f7.example" CACHE STRING
  "Mail address of the package's maintainer")
set(MAINTAINER_ADDRESS ${JOT_PACKAGE_MAINTAINER_ADDRESS})
set(MAINTAINER "${JOT_PACKAGE_MAINTAINER_NAME} <${JOT_PACKAGE_MAINTAINER_ADDRESS}>")

# The copyright file and the changelog (a native package: changelog.gz). The
# changelog's newest entry must carry the version the programs print.
file(STRINGS resources/debian/changelog jot_changelog_top LIMIT_COUNT 1)
if(NOT jot_changelog_top MATCHES "^jotfolio \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "resources/debian/changelog starts with '${jot_changelog_top}': "
    "its newest entry must be for ${PROJECT_VERSION}, the version in project()")
endif()
set(jot_doc ${CMAKE_BINARY_DIR}/debian/doc)
configure_file(resources/debian/copyright ${jot_doc}/copyright @ONLY)
configure_file(resources/debian/changelog ${jot_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${jot_doc}/changelog.gz
  COMMAND gzip -9nkf ${jot_doc}/changelog
  DEPENDS ${jot_doc}/changelog)
add_custom_target(jot_package_doc ALL DEPENDS ${jot_doc}/changelog.gz)
install(FILES ${jot_doc}/copyright ${jot_doc}/changelog.gz DESTINATION share/doc/jotfolio)

set(CPACK_GENERATOR DEB)
# The version the programs print (project() in CMakeLists.txt).
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_NAME jotfolio)
set(CPACK_PACKAGE_VENDOR "Jotfolio")
set(CPACK_PACKAGE_CONTACT "${MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notes-and-clipboard box for the desktop")
# Lines of at most 80 characters, as Debian's tools want them.
set(CPACK_PACKAGE_DESCRIPTION "Jotfolio sits in the tray and turns text into notes: clipboard watching, hot
keys that capture or append the selection of the program in front, quick
notes and imported text files. Notes live in categories with drafts and a
recycle bin; they can be searched, locked with a password, backed up into
one archive and kept alike on several computers through a WebDAV folder.
jotctl works with the notes from a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The X11 platform plugin is loaded at run time, so no library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Earlier packages installed an autostart entry for every user: dpkg removes it on
# upgrade (unless the administrator changed it).
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "remove-on-upgrade /etc/xdg/autostart/jotfolio.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
