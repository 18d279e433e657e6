# Shared by the Linux cross toolchain files (s390x, armhf, aarch64): Debian's cross compiler of
# the target triple, the target's libraries under /usr/<triple>, and qemu-user to run what is
# built there. A toolchain file sets `cross_triple`, `cross_processor` and `cross_qemu`, then
# includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})

find_program(CMAKE_CXX_COMPILER NAMES ${cross_triple}-g++ REQUIRED)
# Only GoogleTest, built with the same toolchain file, compiles C.
find_program(CMAKE_C_COMPILER NAMES ${cross_triple}-gcc)

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and GoogleTest's test discovery start the target's programs through this; -L points the
# emulator at the target's dynamic loader and libraries. Without qemu-user the tests are not built
# by default (see the top CMakeLists.txt), and everything else builds as usual.
find_program(WAVWRAP_QEMU NAMES ${cross_qemu} ${cross_qemu}-static
             DOC "qemu-user emulator that runs the cross-built programs and tests")
if(WAVWRAP_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WAVWRAP_QEMU} -L /usr/${cross_triple})
endif()
