# The web preset's toolchain: Debian's emscripten (apt-get install emscripten), which builds the
# page's WebAssembly. Where it is not installed this sets nothing, configure goes on with the
# machine's own compiler, and the top CMakeLists.txt leaves the page out and says why.
set(WAVWRAP_EMSCRIPTEN_TOOLCHAIN "/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake"
    CACHE FILEPATH "emscripten's own CMake toolchain file")
if(EXISTS "${WAVWRAP_EMSCRIPTEN_TOOLCHAIN}")
  include("${WAVWRAP_EMSCRIPTEN_TOOLCHAIN}")
endif()
