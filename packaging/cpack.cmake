# The Debian package: `cpack -G DEB` in a build tree gives wavwrap_<version>-1_<arch>.deb with the
# programs and their manual pages, laid out as Debian expects (pages compressed, a copyright file).

# Whoever builds a package to hand on names themselves here, at configure time:
# cmake --preset release -DWAVWRAP_MAINTAINER="Name <address>".
set(WAVWRAP_MAINTAINER "The wavwrap authors <wavwrap-authors@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(CPACK_PACKAGE_NAME wavwrap)
set(CPACK_PACKAGE_VENDOR "The wavwrap authors")
set(CPACK_PACKAGE_CONTACT "${WAVWRAP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "carry a DTS stream in and out of CD-audio WAVE files")
# Lines of the Debian long description; CPack indents them and turns the empty one into " .".
set(CPACK_PACKAGE_DESCRIPTION
    "wavwrap writes a compressed surround-sound bitstream (DTS, say) into a PCM WAVE
file of CD-audio format, 2 channels, 44100 Hz, 16 bits, carrying 14 bits of the
stream in every sample: the form in which such streams are burned onto ordinary
audio CDs. wavunwrap takes the stream back out of such a file, skipping the
chunks that rippers and taggers add.

Both programs are exact to the bit and never look inside the stream.

dtscd does: it checks a stream or a rip before burning (rate, frame size, form,
offset, broken frames, playing time) and extracts a clean stream from any rip.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
# The strip of this build's toolchain, for deb_staging.cmake (a cross-build needs its own).
set(CPACK_WAVWRAP_STRIP "${CMAKE_STRIP}")

# The package and CPack's work folder (_CPack_Packages) go under the build folder, wherever cpack
# is started from; cpack -B names another folder.
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime libraries the programs link, worked out by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Built for another machine, the package is for that machine's architecture, not for the one
# CPack runs on. The target's libraries are Debian's cross packages under the toolchain's root
# path (/usr/<triple>/lib), where dpkg-shlibdeps alone does not look: deb_staging.cmake has it
# look there and turns their names back into the target's own (libc6-s390x-cross: libc6).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_LIBRARY_ARCHITECTURE)
  find_program(WAVWRAP_DPKG_ARCHITECTURE dpkg-architecture)
  if(WAVWRAP_DPKG_ARCHITECTURE)
    execute_process(
      COMMAND ${WAVWRAP_DPKG_ARCHITECTURE} -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET RESULT_VARIABLE archStatus)
  endif()
  if(NOT WAVWRAP_DPKG_ARCHITECTURE OR NOT archStatus EQUAL 0
     OR CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "")
    message(WARNING "No Debian architecture for ${CMAKE_LIBRARY_ARCHITECTURE} (dpkg-architecture "
                    "of dpkg-dev tells it): the .deb would carry the build machine's")
    unset(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  else()
    set(CPACK_WAVWRAP_TARGET_LIBRARY_DIRS "")
    foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
      foreach(dir "${root}/lib" "${root}/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
        if(IS_DIRECTORY "${dir}")
          list(APPEND CPACK_WAVWRAP_TARGET_LIBRARY_DIRS "${dir}")
        endif()
      endforeach()
    endforeach()
  endif()
endif()

# Debian keeps manual pages gzipped, and a copyright file and a changelog in the package's doc
# folder; all that is done to the staging tree of the DEB generator, so that `cmake --install`
# and other generators keep giving the plain pages and no more.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake")
set(CPACK_GENERATOR DEB)

include(CPack)
