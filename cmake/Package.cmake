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
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Skin ${jot_media} ${jot_help} DESTINATION ${JOT_PROGRAM_DIR})
install(PROGRAMS ${jot_terminal_editor} DESTINATION ${JOT_PROGRAM_DIR})
foreach(program jotfolio jotctl)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${JOT_PROGRAM_DIR}/${program} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\" SYMBOLIC)")
endforeach()
install(FILES resources/desktop/jotfolio.desktop DESTINATION share/applications)
install(FILES resources/icons/jotfolio.svg DESTINATION share/icons/hicolor/scalable/apps)
# Started with the desktop session, with "ss" so that the start-minimised setting applies.
# The settings dialog hides it by this file name (TfrmOption::PackagedAutostartName).
install(FILES resources/desktop/jotfolio-autostart.desktop DESTINATION /etc/xdg/autostart RENAME jotfolio.desktop)

set(CPACK_GENERATOR DEB)
# The version the programs print (project() in CMakeLists.txt).
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_NAME jotfolio)
set(CPACK_PACKAGE_VENDOR "Jotfolio")
set(CPACK_PACKAGE_CONTACT "Jotfolio maintainers <jotfolio@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notes-and-clipboard box for the desktop")
set(CPACK_PACKAGE_DESCRIPTION
  "Jotfolio sits in the tray and turns text into notes: clipboard watching, hot keys that capture or append the selection, quick notes, categories, search, locked notes and backups.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The X11 platform plugin is loaded at run time, so no library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/xdg/autostart/jotfolio.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
