# Cross-compiles for 64-bit IBM Z, a big-endian machine, with Debian's g++-s390x-linux-gnu;
# the tests run under qemu-s390x (qemu-user):
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(cross_triple s390x-linux-gnu)
set(cross_processor s390x)
set(cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
