# The Debian package of the installed program (cpack -G DEB, or scripts/package): its dependencies come
# from dpkg-shlibdeps on the program, plus what Qt loads at run time that no linker sees.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelkon)
set(CPACK_PACKAGE_VENDOR "zelkon developers")
set(CPACK_PACKAGE_CONTACT "zelkon developers <zelkon@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small editor for plain text files with a Czech user interface")
# Debian's extended description: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "zelkon is a small, fast desktop editor for plain text files with a Czech user
interface. It keeps no settings, reads any mix of CR LF, LF and CR line ends
and writes CR LF, never converting bytes. It highlights the search text while
it is typed, replaces all occurrences as one undoable step and strips Czech
and Slovak diacritics.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The X11 platform plugin is loaded by name at start; Qt's Czech for the dialogs is only wanted.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# CPack leaves the members' owners to the builder; a package's files belong to root.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian asks of every package beside the program: copyright, a compressed change log and a
# compressed manual page (gzip -n: no time stamp, so that the package builds the same twice).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(ZELKON_GZIPPED)
foreach(pair "packaging/debian/changelog;changelog.gz" "src/app/resources/zelkon.1;zelkon.1.gz")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${target}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${PROJECT_BINARY_DIR}/${target}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND ZELKON_GZIPPED ${PROJECT_BINARY_DIR}/${target})
endforeach()
add_custom_target(zelkon_gzipped_docs ALL DEPENDS ${ZELKON_GZIPPED})
# Building the program builds them too, so that an install after any build of it finds every file.
add_dependencies(zelkon zelkon_gzipped_docs)
install(FILES ${PROJECT_BINARY_DIR}/zelkon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
