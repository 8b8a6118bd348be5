# The AppStream metainfo: how software centres present Velloran. Its summary
# and description are the Debian package's, made into XML paragraphs.
set(VELLORAN_APPSTREAM_ID example.velloran.Velloran)
# AppStream screenshots are fetched from the web, but the project has no site
# yet: the default is a placeholder under the reserved example domain (which
# never resolves), to be set when docs/screenshot-*.png are published.
set(VELLORAN_SCREENSHOT_URL "https://velloran.example/screenshots"
    CACHE STRING "Web folder that holds docs/screenshot-*.png, for the AppStream metainfo")

string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 first)
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
string(TOUPPER ${first} first)
set(VELLORAN_APPSTREAM_SUMMARY "${first}${rest}")
string(REPLACE "\n\n" "</p>\n    <p>" VELLORAN_APPSTREAM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

set(VELLORAN_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${VELLORAN_APPSTREAM_ID}.metainfo.xml)
configure_file(velloran.metainfo.xml.in ${VELLORAN_METAINFO} @ONLY)
install(FILES ${VELLORAN_METAINFO} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
