# The Debian package: `cpack -G DEB` in a build tree gives wavwrap_<version>-1_<arch>.deb with the
# programs and their manual pages, laid out as Debian expects (pages compressed, a copyright file).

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

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime libraries the programs link, worked out by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Debian keeps manual pages gzipped, and a copyright file and a changelog in the package's doc
# folder; all that is done to the staging tree of the DEB generator, so that `cmake --install`
# and other generators keep giving the plain pages and no more.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake")
set(CPACK_GENERATOR DEB)

include(CPack)
