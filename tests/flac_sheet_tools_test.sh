#!/bin/sh
# A FLAC file's own sheet, as flac and metaflac write it: `flac --cuesheet=` stores the sheet as
# a CUESHEET block, whose tracks and indexes the reader must give at the bytes the sheet's own
# INDEX lines name (a hidden track in track 1's pregap, pauses, an index inside a track); and
# `metaflac --set-tag-from-file=CUESHEET=` keeps the sheet's text, which must come back whole.
#
# Usage: flac_sheet_tools_test.sh <sheet_layout> [launcher]
# Exits 77 (skipped) when flac, metaflac or sox is absent (unless WAVWRAP_REQUIRE_DECODER=1,
# as in CI), or when the build reads no FLAC.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

layout=$(absolute "$1")
launcher=${WAVWRAP_TEST_LAUNCHER-${2:-}}
require_tools flac metaflac sox
enter_work_dir flac-sheet-tools

# 20 s of CD audio, and a sheet of it as EAC writes one.
sox -n -r 44100 -c 2 -b 16 disc.wav synth 20 sine 440 2>/dev/null || fail "sox made no WAVE file"
cat >disc.cue <<'SHEET'
REM COMMENT "a disc"
PERFORMER "Band"
TITLE "Disc"
FILE "disc.wav" WAVE
  TRACK 01 AUDIO
    TITLE "One"
    ISRC USABC9700001
    INDEX 00 00:00:00
    INDEX 01 00:02:00
  TRACK 02 AUDIO
    TITLE "Two"
    INDEX 00 00:07:10
    INDEX 01 00:09:00
    INDEX 02 00:11:00
  TRACK 03 AUDIO
    TITLE "Three"
    INDEX 01 00:15:74
SHEET

flac -s --cuesheet=disc.cue -o disc.flac disc.wav || fail "flac could not store the sheet"
set +e
run "$layout" flac disc.flac >block.layout 2>block.err
status=$?
set -e
[ "$status" -ne 3 ] || skip "this build reads no FLAC"
[ "$status" -eq 0 ] || fail "sheet_layout flac disc.flac: $(cat block.err)"
run "$layout" cue disc.cue >sheet.layout 2>sheet.err || fail "sheet_layout cue: $(cat sheet.err)"
indexes_of() { awk '$1 == "index"' "$1"; }
indexes_of sheet.layout >sheet.indexes
indexes_of block.layout >block.indexes
[ -s sheet.indexes ] || fail "the sheet gives no index"
diff sheet.indexes block.indexes >indexes.diff ||
  fail "the CUESHEET block's indexes are not the sheet's (sheet <, block >): $(cat indexes.diff)"
grep -qx 'file 0 FLAC ' block.layout || fail "the block's one file is not the FLAC file itself"
metaflac --export-cuesheet-to=- disc.flac | grep -q 'USABC9700001' ||
  fail "metaflac does not find the ISRC in the block"

cp disc.flac tagged.flac
metaflac --remove --block-type=CUESHEET tagged.flac
metaflac --set-tag-from-file=CUESHEET=disc.cue tagged.flac || fail "metaflac could not set the tag"
run "$layout" flac-tag tagged.flac >tag.layout 2>tag.err || fail "sheet_layout flac-tag: $(cat tag.err)"
diff sheet.layout tag.layout >tag.diff ||
  fail "the CUESHEET tag does not read as the sheet (sheet <, tag >): $(cat tag.diff)"
if run "$layout" flac tagged.flac >/dev/null 2>&1; then
  fail "a file without a CUESHEET block gives one"
fi
echo "ok: a FLAC file's own sheet, block and tag"
