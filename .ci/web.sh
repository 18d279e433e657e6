#!/usr/bin/env bash
# The page: builds the web preset (emscripten, libFLAC from Debian's source package) and drives
# it in headless Chromium against the native dtscd: every report, JSON document, message and
# download must be what dtscd prints and writes of the same files. Leaves a screenshot in
# build/web/page.png. Prints how long the step took.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
started=$SECONDS

# emscripten builds the page; dpkg-dev unpacks the source packages of libFLAC and libwavpack;
# googletest's sources build the sync search's test for node; chromium and Debian's python3 with
# python3-websockets drive the page; ffmpeg, flac, wavpack and the native build (with
# libflac-dev and libwavpack-dev) make and check the files.
need_packages cmake g++ emscripten dpkg-dev googletest chromium python3 python3-websockets \
  ffmpeg flac wavpack libflac-dev libwavpack-dev

# The native programs that the page is held to.
cmake --preset release >/dev/null
cmake --build --preset release -j --target dtscd wavwrap

cmake --preset web
cmake --build --preset web -j
for file in index.html icon.svg page.css page.js worker.js sw.js dtscd.js dtscd.wasm; do
  [ -s "build/web/page/$file" ] || { echo "ERROR: the web preset made no build/web/page/$file" >&2; exit 1; }
done
# The sync search on the page's SIMD128 path, under node.
ctest --preset web
echo "web: the page is $(du -sk build/web/page | cut -f1) KiB ($(gzip -9c build/web/page/dtscd.wasm | wc -c) bytes of wasm gzipped)"

# Debian's python3 (python3-websockets is installed for it), whatever python3 comes first on PATH.
WAVWRAP_REQUIRE_DECODER=1 /usr/bin/python3 tests/web/page_test.py build/web/page \
  build/release/bin/dtscd build/release/bin/wavwrap --work build/web/test \
  --screenshot build/web/page.png
echo "web: done in $((SECONDS - started)) s"
