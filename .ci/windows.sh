#!/usr/bin/env bash
# Windows: cross-compiles wavwrap.exe, wavunwrap.exe and dtscd.exe with MinGW-w64, checks that
# they need no DLL beyond Windows' own, and runs the command-line tests (a Linux build of them)
# against the .exe files under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh

# dpkg-dev unpacks the source packages of libFLAC and libwavpack; flac makes the FLAC file that
# dtscd.exe reads; locales holds the sources of the locale compiled below.
need_packages --no-install-recommends cmake g++ libgtest-dev g++-mingw-w64-x86-64 wine64 dpkg-dev \
  flac locales

# libFLAC and libwavpack for dtscd.exe: no Windows build of them is packaged, so Debian's source
# packages are cross-built here, the C libraries alone and static, each into a prefix of its own
# that later runs reuse.
flac_dir=$PWD/build-win/libflac
flac_prefix=$flac_dir/prefix
wavpack_dir=$PWD/build-win/libwavpack
wavpack_prefix=$wavpack_dir/prefix

# fetch_source PACKAGE DIR: the source package into DIR/source, through apt with a state of its
# own (lists, cache and a deb-src beside each deb source of this machine's): neither /etc/apt nor
# the machine's package lists change, and no root is needed. Fails when no source can be had.
fetch_source() {
  local package=$1 dir=$2
  local apt=$dir/apt file
  rm -rf "$apt" "$dir/source"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" "$dir/source"
  : >"$apt/sources.list"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sed -n 's/^deb\s/deb-src /p' "$file" >>"$apt/sources.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt/sources.list.d/${file##*/}"
  done
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list"
    -o "Dir::Etc::SourceParts=$apt/sources.list.d" -o "Dir::State::Lists=$apt/lists"
    -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=$(id -un)")
  apt-get -qq "${options[@]}" update </dev/null &&
    (cd "$dir/source" && apt-get -qq "${options[@]}" source "$package" </dev/null >/dev/null) &&
    rm -rf "$apt"
}

# unpacked_source PACKAGE DIR: the folder apt-get source unpacked.
unpacked_source() {
  local source
  source=$(find "$2/source" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)
  [ -n "$source" ] || { echo "ERROR: apt-get source $1 unpacked no $1-* folder" >&2; exit 1; }
  echo "$source"
}

build_flac() {
  local source log=$flac_dir/build.log
  source=$(unpacked_source flac "$flac_dir")
  echo "ci: building libFLAC for Windows from $source"
  rm -rf "$flac_dir/build" "$flac_prefix"
  # The stack protector and FORTIFY_SOURCE would need MinGW's libssp, a DLL of its own.
  if ! { cmake -S "$source" -B "$flac_dir/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$flac_prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULES=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF \
    -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF &&
    cmake --build "$flac_dir/build" -j && cmake --install "$flac_dir/build"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "ERROR: libFLAC did not build for Windows" >&2
    exit 1
  fi
}

# WavPack's own CMake build, the library alone; its x86 assembly is GNU as, which MinGW's
# assembler takes.
build_wavpack() {
  local source log=$wavpack_dir/build.log
  source=$(unpacked_source wavpack "$wavpack_dir")
  echo "ci: building libwavpack for Windows from $source"
  rm -rf "$wavpack_dir/build" "$wavpack_prefix"
  if ! { cmake -S "$source" -B "$wavpack_dir/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$wavpack_prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DWAVPACK_BUILD_PROGRAMS=OFF -DWAVPACK_BUILD_DOCS=OFF -DWAVPACK_INSTALL_DOCS=OFF \
    -DWAVPACK_BUILD_COOLEDIT_PLUGIN=OFF -DWAVPACK_BUILD_WINAMP_PLUGIN=OFF \
    -DWAVPACK_INSTALL_CMAKE_MODULE=OFF -DWAVPACK_INSTALL_PKGCONFIG_MODULE=OFF &&
    cmake --build "$wavpack_dir/build" -j && cmake --install "$wavpack_dir/build"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "ERROR: libwavpack did not build for Windows" >&2
    exit 1
  fi
}

prefixes=()
if [ -f "$flac_prefix/lib/libFLAC.a" ]; then
  echo "ci: libFLAC for Windows from an earlier run: $flac_prefix"
elif fetch_source flac "$flac_dir"; then
  build_flac
else
  echo "ci: libFLAC's source package cannot be had: dtscd.exe is built without FLAC" >&2
fi
if [ -f "$flac_prefix/lib/libFLAC.a" ]; then
  prefixes+=("$flac_prefix")
  # The FLAC tests must then run, not skip.
  export WAVWRAP_REQUIRE_FLAC=1
fi
if [ -f "$wavpack_prefix/lib/libwavpack.a" ]; then
  echo "ci: libwavpack for Windows from an earlier run: $wavpack_prefix"
elif fetch_source wavpack "$wavpack_dir"; then
  build_wavpack
else
  echo "ci: libwavpack's source package cannot be had: dtscd.exe is built without WavPack" >&2
fi
if [ -f "$wavpack_prefix/lib/libwavpack.a" ]; then
  prefixes+=("$wavpack_prefix")
fi
prefix_options=()
if [ ${#prefixes[@]} -gt 0 ]; then
  prefix_options=(-DCMAKE_PREFIX_PATH="$(IFS=';'; echo "${prefixes[*]}")")
fi

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "${prefix_options[@]}"
cmake --build build-win -j

# Statically linked: KERNEL32, SHELL32 and the C runtime of every Windows, nothing else.
for exe in build-win/bin/wavwrap.exe build-win/bin/wavunwrap.exe build-win/bin/dtscd.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
    tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
  echo "$exe imports: $dlls"
  for dll in $dlls; do
    case "$dll" in
      kernel32.dll | shell32.dll | msvcrt.dll) ;;
      *) echo "ERROR: $exe needs $dll" >&2; exit 1 ;;
    esac
  done
done

# The tests run on Linux and start the programs through Wine.
cmake --preset release
cmake --build --preset release -j --target cli_tests

# Wine takes the ANSI code page from the locale: for one other than Windows-1252 (a sheet in code
# page 1251), ru_RU.UTF-8, compiled into a folder of its own (LOCPATH), which needs no root and
# keeps the names of files UTF-8.
locales=$PWD/build-win/locale
if [ ! -d "$locales/ru_RU.UTF-8" ]; then
  mkdir -p "$locales"
  localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" ||
    { echo "ERROR: localedef cannot make ru_RU.UTF-8" >&2; exit 1; }
fi
export WAVWRAP_TEST_LOCPATH=$locales

# Debian's wine64 package puts the 64-bit loader and server here; elsewhere they are on PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver64 || command -v wineserver)
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/wavwrap-wine.XXXXXX")
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offer to install Mono or Gecko: none is needed
# Wine reads Unix names and arguments in the locale's character set; the tests' names are UTF-8.
export LC_ALL=C.UTF-8
stop_wine() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT

# A fresh prefix. Without 32-bit Wine it reports that syswow64 programs are missing: harmless
# for 64-bit console programs, so its messages are shown only if it fails.
# A first boot on a loaded machine has been seen to fail now and then, so it gets three tries.
for try in 1 2 3; do
  status=0
  boot=$("$wine" wineboot -i </dev/null 2>&1) || status=$?
  [ "$status" -eq 0 ] && break
  echo "wineboot failed (try $try, status $status):" >&2
  echo "$boot" >&2
  [ "$try" -eq 3 ] && exit 1
  "$wineserver" -k 2>/dev/null || true
  sleep 2
done
# The programs' names as Windows gives them (Z:\...\wavwrap.exe), so that the usage texts match.
WAVWRAP=$("$wine" winepath -w build-win/bin/wavwrap.exe) || { echo "winepath failed" >&2; exit 1; }
WAVUNWRAP=$("$wine" winepath -w build-win/bin/wavunwrap.exe) || { echo "winepath failed" >&2; exit 1; }
DTSCD=$("$wine" winepath -w build-win/bin/dtscd.exe) || { echo "winepath failed" >&2; exit 1; }
export WAVWRAP WAVUNWRAP DTSCD WAVWRAP_TEST_LAUNCHER="$wine"
echo "Running the command-line tests against $WAVWRAP, $WAVUNWRAP and $DTSCD under $("$wine" --version)"
build/release/bin/cli_tests </dev/null
