#!/bin/sh
# WavPack files as the wavpack tool writes them, read by the WavPack reader: the samples exactly
# those of the WAVE file they were made of (from a file and from a pipe), the MD5 signature of
# `wavpack -m` checked (and a damaged block found, as wvunpack finds it), the cuesheet tag of
# `wavpack -w "Cuesheet=@x.cue"` given back whole, and what is not lossless 16-bit refused.
#
# Usage: wavpack_tools_test.sh <wavpack_samples> [launcher]
# Exits 77 (skipped) when wavpack, wvunpack or sox is absent (unless WAVWRAP_REQUIRE_DECODER=1,
# as in CI), or when the build reads no WavPack.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

samples_of=$(absolute "$1")
launcher=${WAVWRAP_TEST_LAUNCHER-${2:-}}
require_tools wavpack wvunpack sox
enter_work_dir wavpack-tools

# read_wv FILE|- : the driver's line, the samples in data.out, the tag in tag.out.
read_wv() {
  run "$samples_of" "$1" data.out tag.out 2>driver.err || fail "wavpack_samples $1: $(cat driver.err)"
}

# Ten seconds and a cut frame of two tones, and a sheet of them.
sox -n -r 44100 -c 2 -b 16 disc.wav synth 10.0001 sine 440 sine 660 2>/dev/null ||
  fail "sox made no WAVE file"
sox disc.wav -t raw data.raw
samples=$(($(size data.raw) / 4))
printf 'FILE "disc.wav" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:05:00\r\n' >disc.cue

wavpack -q -m -w "Cuesheet=@disc.cue" disc.wav -o disc.wv || fail "wavpack could not encode"
line=$(read_wv disc.wv)
[ "$line" != "refused 1" ] || skip "this build reads no WavPack"
[ "$line" = "44100 2 $samples matches 0" ] || fail "disc.wv: '$line'"
cmp data.out data.raw || fail "disc.wv: the samples are not the WAVE file's"
cmp tag.out disc.cue || fail "disc.wv: the cuesheet tag is not the sheet"

# Through a pipe, which cannot seek.
line=$(dd if=disc.wv bs=65536 2>/dev/null | read_wv -)
[ "$line" = "44100 2 $samples matches 0" ] || fail "disc.wv from a pipe: '$line'"
cmp data.out data.raw || fail "disc.wv from a pipe: the samples are not the WAVE file's"

wavpack -q -hh disc.wav -o plain.wv || fail "wavpack could not encode"
line=$(dd if=plain.wv bs=65536 2>/dev/null | read_wv -)
[ "$line" = "44100 2 $samples missing 0" ] || fail "plain.wv from a pipe: '$line'"
cmp data.out data.raw || fail "plain.wv: the samples are not the WAVE file's"
[ ! -s tag.out ] || fail "plain.wv gives a tag it does not have"

# A byte hit in the middle: wvunpack finds the damage, and so must the reader.
cp disc.wv hit.wv
middle=$(($(size hit.wv) / 2))
printf '\125' | dd of=hit.wv bs=1 seek="$middle" conv=notrunc 2>/dev/null
if wvunpack -q -m hit.wv -o /dev/null 2>/dev/null; then fail "wvunpack finds no damage in hit.wv"; fi
line=$(read_wv hit.wv)
case $line in
  "44100 2 $samples mismatch "[1-9]*) ;;
  *) fail "hit.wv: '$line', where wvunpack finds damage" ;;
esac

# Lossy: hybrid without its correction file; and 24-bit samples.
wavpack -q -b3 disc.wav -o lossy.wv || fail "wavpack could not encode a hybrid file"
[ "$(read_wv lossy.wv)" = "refused 5" ] || fail "lossy.wv is not refused as lossy"
sox disc.wav -b 24 disc24.wav
wavpack -q disc24.wav -o disc24.wv || fail "wavpack could not encode 24 bits"
[ "$(read_wv disc24.wv)" = "refused 4" ] || fail "disc24.wv is not refused as not 16-bit"
[ "$(read_wv disc.wav)" = "refused 3" ] || fail "a WAVE file is not refused as not WavPack"
echo "ok: WavPack files read as wavpack wrote them"
