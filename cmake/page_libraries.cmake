# libFLAC and libwavpack for the page: Debian packages neither for WebAssembly, so each source
# package is fetched (cmake/debian_source.sh: an apt state and deb-src list of its own, no root
# needed) and its C library alone (no programs, C++ library or Ogg) built static with the page's
# toolchain, into build/web/lib<package>/prefix, which later configures reuse; lib/flac and
# lib/wavpack then find them there. Where a source cannot be had, the page reads no such file
# and says so of each, as dtscd does.

# page_library(PACKAGE LIBRARY OPTION...): PACKAGE's LIBRARY (libFLAC.a) built with the
# package's own CMake and OPTIONs, and its prefix added to where libraries are found.
function(page_library package library)
  set(dir ${CMAKE_BINARY_DIR}/lib${package})
  set(prefix ${dir}/prefix)
  if(NOT EXISTS ${prefix}/lib/${library})
    message(STATUS "lib${package} for the page: fetching Debian's source package")
    execute_process(
      COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/debian_source.sh ${package} ${dir}
      OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_VARIABLE fetchLog RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
      message(STATUS "lib${package} for the page: its source package cannot be had: ${fetchLog}")
      return()
    endif()
    message(STATUS "lib${package} for the page: building ${source} (log: ${dir}/build.log)")
    file(WRITE ${dir}/build.log "")
    # One step after another (the commands of one execute_process would run as a pipe).
    set(configure ${CMAKE_COMMAND} -S ${source} -B ${dir}/build
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX=${prefix} -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF ${ARGN})
    set(build ${CMAKE_COMMAND} --build ${dir}/build -j 4)
    set(install ${CMAKE_COMMAND} --install ${dir}/build)
    foreach(step configure build install)
      execute_process(COMMAND ${${step}} OUTPUT_VARIABLE log ERROR_VARIABLE log
                      RESULT_VARIABLE done)
      file(APPEND ${dir}/build.log "${log}")
      if(NOT done EQUAL 0)
        message(WARNING "lib${package} for the page did not build (see ${dir}/build.log)")
        return()
      endif()
    endforeach()
  endif()
  if(EXISTS ${prefix}/lib/${library})
    list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})
    set(CMAKE_FIND_ROOT_PATH ${CMAKE_FIND_ROOT_PATH} PARENT_SCOPE)
  endif()
endfunction()

if(WAVWRAP_WITH_FLAC)
  page_library(flac libFLAC.a -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF
               -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULES=OFF
               -DINSTALL_CMAKE_CONFIG_MODULE=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF
               -DWITH_FORTIFY_SOURCE=OFF)
endif()
if(WAVWRAP_WITH_WAVPACK)
  # No assembly: it is x86's and ARM's.
  page_library(wavpack libwavpack.a -DWAVPACK_BUILD_PROGRAMS=OFF -DWAVPACK_BUILD_DOCS=OFF
               -DWAVPACK_INSTALL_DOCS=OFF -DWAVPACK_BUILD_COOLEDIT_PLUGIN=OFF
               -DWAVPACK_BUILD_WINAMP_PLUGIN=OFF -DWAVPACK_INSTALL_CMAKE_MODULE=OFF
               -DWAVPACK_INSTALL_PKGCONFIG_MODULE=OFF -DWAVPACK_ENABLE_ASM=OFF)
endif()
