# The version and date of the newest entry of the Debian changelog, which the
# package, its metainfo and the manual page carry:
#   VELLORAN_DEBIAN_REVISION  the part after the upstream version ("1" of 0.1.0-1)
#   VELLORAN_RELEASE_DATE     the entry's date, YYYY-MM-DD
# The entry's upstream version must be the project's.
set(VELLORAN_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELLORAN_CHANGELOG})
file(STRINGS ${VELLORAN_CHANGELOG} heading LIMIT_COUNT 1)
file(STRINGS ${VELLORAN_CHANGELOG} trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT heading MATCHES "^velloran \\(([^)]+)-([^)-]+)\\) "
   OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${VELLORAN_CHANGELOG}: the newest entry is not velloran "
                      "(${PROJECT_VERSION}-<revision>): ${heading}")
endif()
set(VELLORAN_DEBIAN_REVISION ${CMAKE_MATCH_2})
if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${VELLORAN_CHANGELOG}: no date in the trailer line: ${trailer}")
endif()
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
math(EXPR day "${CMAKE_MATCH_1}")
if(month LESS 10)
  set(month 0${month})
endif()
if(day LESS 10)
  set(day 0${day})
endif()
set(VELLORAN_RELEASE_DATE ${year}-${month}-${day})
