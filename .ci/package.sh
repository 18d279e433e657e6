#!/usr/bin/env bash
# Installing: checks what `cmake --install` gives, then builds the Debian package with CPack,
# checks its fields and its file list, runs lintian on it and on a package built with Debian's own
# flags, installs it with dpkg into an empty root, runs the
# programs installed there and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh

cmake --preset release >/dev/null
cmake --build --preset release -j >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# cmake --install gives the three programs and their pages, and nothing else.
cmake --install build/release --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sort)
[ "$installed" = "./bin/dtscd
./bin/wavunwrap
./bin/wavwrap
./share/man/man1/dtscd.1
./share/man/man1/wavunwrap.1
./share/man/man1/wavwrap.1" ] || { echo "package: cmake --install gave:"; echo "$installed"; exit 1; }
echo "package: cmake --install: ok"

cpack -G DEB --config build/release/CPackConfig.cmake -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "package: expected one .deb, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

fail() {
  echo "package: FAIL: $*"
  exit 1
}

# The control fields a packager expects filled in.
version=$(project_version)
for field in Package:wavwrap Version:"$version"-1 Section:sound Priority:optional \
  Architecture:"$(dpkg --print-architecture)"; do
  got=$(dpkg-deb -f "$deb" "${field%%:*}")
  [ "$got" = "${field#*:}" ] || fail "${field%%:*} is '$got', not '${field#*:}'"
done
for field in Maintainer Description Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the $field field is empty"
done
dpkg-deb -f "$deb" Maintainer | grep -q '^[^<]\+ <[^@>]\+@[^>]\+>$' ||
  fail "the Maintainer field is not 'name <address>'"
# The release build links the C++ runtime and libFLAC into the programs: the C library is all
# they need.
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends does not name libc6"

# Exactly these files: the programs, their pages (gzipped, as Debian keeps them), the copyright,
# the changelog and the lintian override.
expected="./usr/bin/dtscd
./usr/bin/wavunwrap
./usr/bin/wavwrap
./usr/share/doc/wavwrap/changelog.Debian.gz
./usr/share/doc/wavwrap/copyright
./usr/share/lintian/overrides/wavwrap
./usr/share/man/man1/dtscd.1.gz
./usr/share/man/man1/wavunwrap.1.gz
./usr/share/man/man1/wavwrap.1.gz"
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
[ "$files" = "$expected" ] || fail "the package holds
$files
instead of
$expected"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/wavwrap/copyright |
  grep -q '^License: MIT$' || fail "the copyright file does not name the MIT license"

# Lintian, pedantic and with information tags, finds nothing: hardening (bound at start-up,
# checked memory and string calls), no .comment section, Debian's layout. (The one override that
# the package carries, with its reason, is in packaging/deb_staging.cmake; --show-overrides would
# make lintian exit with 2.)
lint_deb() {
  local tags left status=0
  tags=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$1" 2>&1) ||
    status=$?
  # What is left once the note about running as root is gone.
  left=$(printf '%s\n' "$tags" | grep -v '^running with root privileges is not recommended!$' ||
    true)
  if [ "$status" -ne 0 ] || [ -n "$left" ]; then
    fail "lintian on $(basename "$1") (status $status):
$tags"
  fi
  echo "package: lintian --pedantic on $2: clean"
}
lint_deb "$deb" "the release build's package"

# A Debian packager's build: Debian's own flags from dpkg-buildflags, debhelper's build type None,
# neither tests nor benchmarks (so no GoogleTest is needed), and the libraries shared, as
# Debian's policy wants them (no copy of libFLAC inside). Its package must be as clean, and
# depend on the shared libraries.
flags_build=build/dpkg-buildflags
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$flags_build" -DCMAKE_BUILD_TYPE=None -DWAVWRAP_BUILD_TESTS=OFF \
  -DWAVWRAP_BUILD_BENCHMARKS=OFF -DWAVWRAP_STATIC_RUNTIME=OFF >/dev/null
cmake --build "$flags_build" -j >/dev/null
cpack -G DEB --config "$flags_build/CPackConfig.cmake" -B "$work/flags" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
lint_deb "$work"/flags/*.deb "the package built with dpkg-buildflags"
for library in 'libstdc++6' 'libflac'; do
  dpkg-deb -f "$work"/flags/*.deb Depends | grep -q "$library" ||
    fail "the package built with dpkg-buildflags does not depend on $library"
done

# Installed with dpkg into a root of its own. That root holds no C library, so dependencies are
# not checked there; the programs run with the machine's own. The path-include undoes a
# path-exclude of /usr/share/man that slim container images configure.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-not-root --path-include='*' -i "$deb" \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
dpkg --root="$root" -s wavwrap | grep -q '^Status: install ok installed$' ||
  fail "dpkg does not list wavwrap as installed"
for f in usr/bin/wavwrap usr/bin/wavunwrap usr/bin/dtscd usr/share/man/man1/wavwrap.1.gz \
  usr/share/man/man1/wavunwrap.1.gz usr/share/man/man1/dtscd.1.gz; do
  [ -f "$root/$f" ] || fail "dpkg did not install /$f"
done

# The installed programs: usage, then a round trip of the sample stream (a whole number of
# 7-byte groups, so it comes back as itself).
set +e
"$root/usr/bin/wavwrap" >/dev/null
status=$?
set -e
[ $status -eq 2 ] || fail "the installed wavwrap without arguments exits with $status, not 2"
cp samples/tone.dts "$work/tone.dts"
[ $(($(wc -c <"$work/tone.dts") % 7)) -eq 0 ] || fail "samples/tone.dts is not a multiple of 7 bytes"
"$root/usr/bin/wavwrap" "$work/tone.dts" >"$work/wrap.out" || fail "the installed wavwrap failed"
grep -q "^Creating $work/tone.dts.wav$" "$work/wrap.out" || fail "wavwrap printed: $(cat "$work/wrap.out")"
"$root/usr/bin/wavunwrap" "$work/tone.dts.wav" </dev/null >/dev/null || fail "the installed wavunwrap failed"
cmp "$work/tone.dts" "$work/tone.dts.wav.dts" || fail "the installed programs did not round-trip"

# The installed dtscd: its version, a check of the sample stream as a WAVE file (431 frames of
# 5.1 in 14le, 5 s: CD-ready, hence status 0 and no problem), and a clean stream back from the
# wrapped file with 3 samples of silence before the stream, where wavunwrap's would not decode.
dtscd=$root/usr/bin/dtscd
[ "$("$dtscd" --version)" = "dtscd $version" ] || fail "dtscd --version says: $("$dtscd" --version)"
set +e
"$dtscd" check --json "$work/tone.dts.wav" >"$work/check.json"
status=$?
set -e
[ $status -eq 0 ] || fail "the installed dtscd check exits with $status, not 0"
for field in '"form": "14le"' '"channels": 6' '"frames": 431' '"frame_bytes": 1792' \
  '"cd_ready": true' '"problems": []'; do
  grep -qF "$field" "$work/check.json" || fail "dtscd check --json lacks $field: $(cat "$work/check.json")"
done
{
  # The data size as 0xFFFFFFFF, "to the end of the file", which now holds 12 bytes more.
  head -c 42 "$work/tone.dts.wav"  # up to the data size (the format record is 18 bytes)
  printf '\377\377\377\377'
  head -c 12 /dev/zero
  tail -c +47 "$work/tone.dts.wav"
} >"$work/offset.wav"
"$dtscd" extract -o "$work/clean.dts" "$work/offset.wav" 2>"$work/extract.err" ||
  fail "the installed dtscd extract failed: $(cat "$work/extract.err")"
cmp "$work/tone.dts" "$work/clean.dts" || fail "dtscd extract did not give back the stream"

# The installed pages render without a warning.
for page in wavwrap wavunwrap dtscd; do
  warnings=$(man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
done

dpkg --root="$root" --force-not-root -r wavwrap >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; exit 1; }
left=$(find "$root" -path "$root/var" -prune -o -type f -print | wc -l)
[ "$left" -eq 0 ] || fail "removing the package left $left files behind"
echo "package: fields, files, dpkg install into an empty root, installed programs and removal: ok"
