# Run by CPack on its staging tree before it builds the package (CPACK_PRE_BUILD_SCRIPTS).
# Brings the tree to Debian's layout: programs without a .comment section, pages gzipped (-9n, as
# Debian's own tools do, so that the result does not depend on the time of the build), a
# machine-readable copyright file, a changelog, and the one lintian override that the package
# needs.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/bin")
  message(FATAL_ERROR "deb_staging: no programs under ${root}")
endif()

# The programs lose their .comment section too (the compiler's name and version, from every object
# linked), as Debian's own dh_strip does; CPack's strip leaves it.
file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_WAVWRAP_STRIP}" --remove-section=.comment "${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_staging: ${CPACK_WAVWRAP_STRIP} --remove-section=.comment ${program} failed")
  endif()
endforeach()

find_program(GZIP gzip REQUIRED)
file(GLOB pages "${root}/share/man/man1/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND "${GZIP}" -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_staging: gzip ${page} failed")
  endif()
endforeach()

# From LICENSE: its copyright line, and its text after that line as the indented body of the
# License field (an empty line becomes " .").
file(STRINGS "${CPACK_RESOURCE_FILE_LICENSE}" lines)
set(holder "")
set(body "")
set(inText FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holder "${CMAKE_MATCH_1}")
    set(inText TRUE)
  elseif(inText)
    if(line STREQUAL "")
      string(APPEND body " .\n")
    else()
      string(APPEND body " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" body "${body}")
if(holder STREQUAL "" OR body STREQUAL "")
  message(FATAL_ERROR "deb_staging: no copyright line or license text in ${CPACK_RESOURCE_FILE_LICENSE}")
endif()
file(WRITE "${root}/share/doc/${CPACK_PACKAGE_NAME}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holder}\n"
     "License: MIT\n"
     "${body}")

# A package with a Debian revision carries a Debian changelog; ours has the one entry of this
# build. The date honours SOURCE_DATE_EPOCH, for a reproducible package.
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog.Debian"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; "
     "urgency=medium\n"
     "\n"
     "  * Release ${CPACK_PACKAGE_VERSION}, packaged by CPack from the project's sources.\n"
     "\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
execute_process(COMMAND "${GZIP}" -9nf "${doc}/changelog.Debian" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "deb_staging: gzip ${doc}/changelog.Debian failed")
endif()

# A package for another machine: its dependencies from the target's libraries under the cross
# toolchain's root path, which the generator's own run of dpkg-shlibdeps would not find. Debian's
# cross packages name themselves and their libraries' packages libc6-s390x-cross or libc6:s390x;
# on the target machine they are libc6.
if(CPACK_WAVWRAP_TARGET_LIBRARY_DIRS)
  find_program(SHLIBDEPS dpkg-shlibdeps REQUIRED)
  set(work "${CPACK_TEMPORARY_DIRECTORY}/../shlibdeps")
  file(MAKE_DIRECTORY "${work}/debian")
  file(WRITE "${work}/debian/control" "")
  set(search "")
  foreach(dir IN LISTS CPACK_WAVWRAP_TARGET_LIBRARY_DIRS)
    list(APPEND search "-l${dir}")
  endforeach()
  file(GLOB programs "${root}/bin/*")
  execute_process(COMMAND "${SHLIBDEPS}" ${search} -O ${programs}
                  WORKING_DIRECTORY "${work}" RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  file(REMOVE_RECURSE "${work}")
  if(NOT status EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "deb_staging: dpkg-shlibdeps failed: ${errors}")
  endif()
  set(arch "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
  string(REGEX REPLACE "(-${arch}-cross|:${arch})([ ,])" "\\2" depends "${CMAKE_MATCH_1},")
  string(REGEX REPLACE ",$" "" depends "${depends}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()

# Lintian expects the first upload of a package to Debian to close its "intent to package" bug.
# This package is built outside Debian and has no such bug, so that warning is overridden, with
# the reason, where lintian looks for a package's own overrides.
file(WRITE "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
     "# Built outside Debian: no intent-to-package bug exists for the first entry to close.\n"
     "${CPACK_PACKAGE_NAME}: initial-upload-closes-no-bugs\n")
