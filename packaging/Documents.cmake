# The documents installed with the program: the manual page velloran(1), made
# from its template and README.md; the Debian changelog; the licence as a
# machine-readable Debian copyright file. Compressed as Debian wants them:
# gzip -9n, no name or time stamp in the header.
find_program(GZIP gzip REQUIRED)
# markdown-it is Debian's python3-markdown-it, for Debian's own Python.
set(VELLORAN_PYTHON /usr/bin/python3 CACHE FILEPATH "Python 3 with the markdown_it module")
execute_process(COMMAND ${VELLORAN_PYTHON} -c "import markdown_it"
                RESULT_VARIABLE no_markdown_it OUTPUT_QUIET ERROR_QUIET)
if(no_markdown_it)
  message(FATAL_ERROR "The manual page is made with ${VELLORAN_PYTHON} and its markdown_it "
                      "module: install python3-markdown-it (tools/install-deps does)")
endif()

set(VELLORAN_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/velloran.1)
add_custom_command(
  OUTPUT ${VELLORAN_MANPAGE} ${VELLORAN_MANPAGE}.gz
  COMMAND ${VELLORAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/make-manpage ${CMAKE_CURRENT_SOURCE_DIR}/velloran.1.in
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_VERSION} ${VELLORAN_RELEASE_DATE} ${VELLORAN_MANPAGE}
  COMMAND ${GZIP} -9nkf ${VELLORAN_MANPAGE}
  DEPENDS make-manpage velloran.1.in ${PROJECT_SOURCE_DIR}/README.md
  COMMENT "Writing the manual page velloran(1) from README.md")

# velloran-pdf(1), the converter's page, made the same way.
set(VELLORAN_PDF_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/velloran-pdf.1)
add_custom_command(
  OUTPUT ${VELLORAN_PDF_MANPAGE} ${VELLORAN_PDF_MANPAGE}.gz
  COMMAND ${VELLORAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/make-manpage ${CMAKE_CURRENT_SOURCE_DIR}/velloran-pdf.1.in
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_VERSION} ${VELLORAN_RELEASE_DATE} ${VELLORAN_PDF_MANPAGE}
  COMMAND ${GZIP} -9nkf ${VELLORAN_PDF_MANPAGE}
  DEPENDS make-manpage velloran-pdf.1.in ${PROJECT_SOURCE_DIR}/README.md
  COMMENT "Writing the manual page velloran-pdf(1) from README.md")

set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian)
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${VELLORAN_CHANGELOG} ${changelog}
  COMMAND ${GZIP} -9nf ${changelog}
  DEPENDS ${VELLORAN_CHANGELOG})
add_custom_target(documents ALL DEPENDS ${VELLORAN_MANPAGE}.gz ${VELLORAN_PDF_MANPAGE}.gz ${changelog}.gz)

# The copyright file quotes LICENSE: its copyright line and its licence text,
# each line indented by one space and blank lines written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission [^\n].*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(VELLORAN_COPYRIGHT ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" VELLORAN_LICENSE_TEXT " ${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " VELLORAN_LICENSE_TEXT "${VELLORAN_LICENSE_TEXT}")
configure_file(copyright.in copyright @ONLY)

install(FILES ${VELLORAN_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(VELLORAN_WITH_QT)
  install(FILES ${VELLORAN_PDF_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${changelog}.gz ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${VELLORAN_DOCDIR})
