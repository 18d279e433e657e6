# libFLAC for the page: Debian packages none for WebAssembly, so its source package is fetched
# (cmake/debian_source.sh: an apt state and deb-src list of its own, no root needed) and the C
# library alone (no programs, C++ library or Ogg) is built static with the page's toolchain,
# into build/web/libflac/prefix, which later configures reuse. lib/flac then finds it there.
# Where the source cannot be had, the page reads no FLAC file and says so of each, as dtscd does.
set(pageFlacDir ${CMAKE_BINARY_DIR}/libflac)
set(pageFlacPrefix ${pageFlacDir}/prefix)
if(WAVWRAP_WITH_FLAC AND NOT EXISTS ${pageFlacPrefix}/lib/libFLAC.a)
  message(STATUS "libFLAC for the page: fetching Debian's source package")
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/debian_source.sh flac ${pageFlacDir}
    OUTPUT_VARIABLE pageFlacSource OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE pageFlacFetchLog RESULT_VARIABLE pageFlacFetched)
  if(pageFlacFetched EQUAL 0)
    message(STATUS "libFLAC for the page: building ${pageFlacSource} (log: ${pageFlacDir}/build.log)")
    file(WRITE ${pageFlacDir}/build.log "")
    # One step after another (the commands of one execute_process would run as a pipe).
    set(pageFlacBuilt 0)
    foreach(step configure build install)
      if(step STREQUAL "configure")
        set(command ${CMAKE_COMMAND} -S ${pageFlacSource} -B ${pageFlacDir}/build
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${pageFlacPrefix} -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF
            -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF
            -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULES=OFF
            -DINSTALL_CMAKE_CONFIG_MODULE=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF
            -DWITH_FORTIFY_SOURCE=OFF)
      elseif(step STREQUAL "build")
        set(command ${CMAKE_COMMAND} --build ${pageFlacDir}/build -j 4)
      else()
        set(command ${CMAKE_COMMAND} --install ${pageFlacDir}/build)
      endif()
      if(pageFlacBuilt EQUAL 0)
        execute_process(COMMAND ${command} OUTPUT_VARIABLE log ERROR_VARIABLE log
                        RESULT_VARIABLE pageFlacBuilt)
        file(APPEND ${pageFlacDir}/build.log "${log}")
      endif()
    endforeach()
    if(NOT pageFlacBuilt EQUAL 0)
      message(WARNING "libFLAC for the page did not build (see ${pageFlacDir}/build.log)")
    endif()
  else()
    message(STATUS "libFLAC for the page: its source package cannot be had: ${pageFlacFetchLog}")
  endif()
endif()
if(EXISTS ${pageFlacPrefix}/lib/libFLAC.a)
  list(APPEND CMAKE_FIND_ROOT_PATH ${pageFlacPrefix})
endif()
