#!/usr/bin/env bash
# Other machines: cross-builds everything with Debian's cross compilers for s390x (big-endian),
# armhf (32-bit ARM) and aarch64, runs every test under qemu-user, and checks that each build
# writes exactly the bytes and the messages of the x86-64 build: for the sample stream, streams of
# random bytes of lengths around the 7-byte group and the buffers, and a WAVE file of another
# program's making. Each target's .deb must carry that target's architecture.
#
# Usage: bash .ci/cross.sh [target...]   (targets: s390x armhf aarch64; all three by default)
# Builds go to build-cross/<target>/, where GoogleTest, built for the target from Debian's
# googletest sources, is kept between runs. WAVWRAP_JOBS sets the parallel jobs (default: all
# cores).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
start=$SECONDS

# target, GNU triple, qemu-user program, Debian architecture, what `file` says of its programs
table="s390x s390x-linux-gnu qemu-s390x s390x ELF 64-bit MSB .*IBM S/390
armhf arm-linux-gnueabihf qemu-arm armhf ELF 32-bit LSB .*ARM, EABI5
aarch64 aarch64-linux-gnu qemu-aarch64 arm64 ELF 64-bit LSB .*ARM aarch64"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(s390x armhf aarch64)
for target in "${targets[@]}"; do
  grep -q "^$target " <<<"$table" || { echo "cross: unknown target $target" >&2; exit 2; }
done

# libgtest-dev for the x86-64 reference build, whose preset builds the tests too.
need=(cmake g++ libgtest-dev googletest qemu-user dpkg-dev file)
for target in "${targets[@]}"; do
  read -r _ triple _ <<<"$(grep "^$target " <<<"$table")"
  need+=("g++-$triple")
done
need_packages --no-install-recommends "${need[@]}"

jobs=${WAVWRAP_JOBS:-$(nproc)}
# The tests of a cross build start the programs through its own emulator, and test the programs
# built there; what the caller's environment names (Wine, other programs) has no place here.
unset WAVWRAP_TEST_LAUNCHER WAVWRAP WAVUNWRAP DTSCD

fail() {
  echo "cross: FAIL: $*" >&2
  exit 1
}

# The reference: the x86-64 programs, built as the README builds them.
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target wavwrap wavunwrap >/dev/null
reference=$PWD/build/release/bin

# The inputs: the sample stream; random streams of every length from 0 to 15 bytes (each place
# in a 7-byte group, and the 0 to 13 bits that do not fill a word), around the 224 KiB reader
# buffer and past the 1 MiB output buffer; and a WAVE file as a ripper writes one, with chunks
# to skip before and after the data and an odd data chunk that ends in a byte of its own.
work=$(mktemp -d "${TMPDIR:-/tmp}/wavwrap-cross.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
cp samples/tone.dts "$work/in/tone.dts"
for length in $(seq 0 15) 229375 229383 1048583 5000001; do
  head -c "$length" /dev/urandom >"$work/in/random-$length.dts"
done
le32() {
  printf '%b' "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
    $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
{
  data=$work/data
  head -c 70001 /dev/urandom >"$data"
  printf 'RIFF'
  le32 $((4 + 8 + 10 + 8 + 18 + 8 + 70001 + 1 + 8 + 20))
  printf 'WAVEJUNK'
  le32 10
  head -c 10 /dev/urandom
  printf 'fmt '
  le32 18
  printf '\x01\x00\x02\x00\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00\x00\x00'
  printf 'data'
  le32 70001
  cat "$data"
  printf '\x00LIST'
  le32 20
  head -c 20 /dev/urandom
} >"$work/in/ripped.wav"

# Runs a program in a folder of its own (so that "Creating <name>" reads the same everywhere):
# its messages and status go to <name>.out.
run() {
  local folder=$1 name=$2
  shift 2
  local status=0
  (cd "$folder" && "$@" "$name" </dev/null >"$name.out") || status=$?
  echo "status $status" >>"$folder/$name.out"
}
# Wraps every stream in a folder and unwraps every WAVE file, with the programs in `bin`, started
# through the launcher that follows, if any.
wrap_and_unwrap() {
  local folder=$1 bin=$2
  shift 2
  for stream in "$folder"/*.dts; do
    run "$folder" "$(basename "$stream")" "$@" "$bin/wavwrap"
    run "$folder" "$(basename "$stream").wav" "$@" "$bin/wavunwrap"
  done
  run "$folder" ripped.wav "$@" "$bin/wavunwrap"
}
cp -r "$work/in" "$work/x86_64"
wrap_and_unwrap "$work/x86_64" "$reference"
# What the comparisons stand on: the sample stream comes back as itself, and the ripped file is
# read to its data, whose 35000 whole samples give 61250 bytes before the odd byte is reported.
cmp -s samples/tone.dts "$work/x86_64/tone.dts.wav.dts" ||
  fail "the x86-64 programs do not give samples/tone.dts back"
if ! grep -q 'Bad nbread !' "$work/x86_64/ripped.wav.out" ||
  [ "$(wc -c <"$work/x86_64/ripped.wav.dts")" -ne 61250 ]; then
  fail "the x86-64 wavunwrap reads ripped.wav otherwise: $(cat "$work/x86_64/ripped.wav.out")"
fi

for target in "${targets[@]}"; do
  read -r _ triple qemu arch pattern <<<"$(grep "^$target " <<<"$table")"
  build=$PWD/build-cross/$target
  toolchain=$PWD/cmake/$triple.cmake
  echo "cross: $target: building"

  # GoogleTest for the target, kept for the next run; a new googletest package builds anew.
  version=$(dpkg-query -W -f '${Version}' googletest)
  gtest=$build/googletest-$version
  if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    rm -rf "$build"/googletest-*
    cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
    cmake --build "$gtest/build" -j"$jobs" >/dev/null
    cmake --install "$gtest/build" >/dev/null
  fi

  # Everything that builds for the target, every warning an error.
  cmake -S . -B "$build/project" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DWAVWRAP_WERROR=ON -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
  cmake --build "$build/project" -j"$jobs" >/dev/null
  bin=$build/project/bin
  for program in wavwrap wavunwrap; do
    file -b "$bin/$program" | grep -q "^$pattern" ||
      fail "$bin/$program is not a $target program: $(file -b "$bin/$program")"
  done

  echo "cross: $target: every test under $qemu"
  ctest --test-dir "$build/project" -j"$jobs" --timeout 300 --output-on-failure --no-tests=error \
    >"$build/ctest.log" 2>&1 || { cat "$build/ctest.log"; fail "$target: tests failed"; }
  grep -E '^[0-9]+% tests passed' "$build/ctest.log"
  # Which tests skipped, and why: ctest prints that last.
  sed -n -e '/^No test skipped\.$/p' -e '/^Tests skipped (/,$p' "$build/ctest.log"

  # Every file and every message as the x86-64 programs wrote them.
  cp -r "$work/in" "$work/$target"
  wrap_and_unwrap "$work/$target" "$bin" "$qemu" -L "/usr/$triple"
  differ=$(cd "$work" && diff -rq x86_64 "$target" | sed 's/^/  /') || true
  if [ -n "$differ" ]; then
    trap - EXIT
    fail "$target writes other bytes than x86-64:
$differ
The files are kept in $work; cmp -l shows where they differ."
  fi
  count=$(($(find "$work/$target" -type f | wc -l) - $(find "$work/in" -type f | wc -l)))
  echo "cross: $target: $count WAVE files, streams and messages byte-identical to x86-64's"

  # The package is for the target's architecture, with the target's C library as its one
  # dependency (the programs carry the C++ runtime inside them).
  cpack -G DEB --config "$build/project/CPackConfig.cmake" -B "$build/package" \
    >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log"; fail "$target: cpack failed"; }
  deb=$build/package/wavwrap_$(project_version)-1_$arch.deb
  [ -f "$deb" ] || fail "$target: no $deb, but: $(ls "$build/package")"
  got=$(dpkg-deb -f "$deb" Architecture)
  [ "$got" = "$arch" ] || fail "$target: the package's architecture is $got, not $arch"
  depends=$(dpkg-deb -f "$deb" Depends)
  if ! grep -q 'libc6' <<<"$depends" || grep -qE 'cross|:|libstdc' <<<"$depends"; then
    fail "$target: the package depends on '$depends'"
  fi
  echo "cross: $target: $(basename "$deb"), Depends: $depends"
done
echo "cross: ${targets[*]}: ok in $((SECONDS - start)) s"
