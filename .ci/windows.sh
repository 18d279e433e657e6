#!/usr/bin/env bash
# Windows: cross-compiles wavwrap.exe, wavunwrap.exe and dtscd.exe with MinGW-w64, checks that
# they need no DLL beyond Windows' own, and runs the command-line tests (a Linux build of them)
# against the .exe files under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh

need_packages --no-install-recommends cmake g++ libgtest-dev g++-mingw-w64-x86-64 wine64

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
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
