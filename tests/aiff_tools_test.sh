#!/bin/sh
# AIFF and AIFC files as sox and ffmpeg write them (a macOS rip's forms: big-endian AIFF, AIFC
# without compression, AIFC 'sowt'; 8, 16 and 24 bits) read by the AIFF reader into exactly the
# bytes that the same tools put in a WAVE file's data, with the format COMM declares.
#
# Usage: aiff_tools_test.sh <aiff_samples> [launcher]
# Exits 77 (skipped) when sox or ffmpeg is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

samples_of=$(absolute "$1")
launcher=${WAVWRAP_TEST_LAUNCHER-${2:-}}
require_tools sox ffmpeg
enter_work_dir aiff-tools

# check FILE EXPECTED_DATA "CHANNELS RATE BITS COMPRESSION BYTES"
check() {
  run "$samples_of" "$1" data.out >format.out 2>format.err || fail "$1: $(cat format.err)"
  cmp data.out "$2" || fail "$1: the samples are not the WAVE data of $2"
  [ "$(cat format.out)" = "$3" ] || fail "$1: format '$(cat format.out)', not '$3'"
}

# Three seconds of two tones, a cut sample count (not a whole CD frame), at each width.
for bits in 16 24 8; do
  sox -n -r 44100 -c 2 -b "$bits" tone.wav synth 3.0001 sine 440 sine 660 2>/dev/null ||
    fail "sox made no WAVE file"
  sox tone.wav -t raw data.raw  # the WAVE file's data: little-endian, 8-bit unsigned
  bytes=$(size data.raw)
  sox tone.wav tone.aiff
  check tone.aiff data.raw "2 44100 $bits NONE $bytes"
  sox tone.wav tone.aifc
  check tone.aifc data.raw "2 44100 $bits NONE $bytes"
done

# 16 bits: ffmpeg's AIFC 'sowt' (little-endian samples) and its AIFF, and a 48 kHz mono file.
sox -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 440 sine 660 2>/dev/null
sox tone.wav -t raw data.raw
# shellcheck disable=SC2086
ffmpeg $quiet -i tone.wav -c:a pcm_s16le -f aiff sowt.aifc || fail "ffmpeg made no AIFC file"
check sowt.aifc data.raw "2 44100 16 sowt $(size data.raw)"
# shellcheck disable=SC2086
ffmpeg $quiet -i tone.wav -c:a pcm_s16be tone.aiff -y || fail "ffmpeg made no AIFF file"
check tone.aiff data.raw "2 44100 16 NONE $(size data.raw)"
sox -n -r 48000 -c 1 -b 16 mono.aiff synth 1 sine 440 2>/dev/null
sox mono.aiff -t raw -L mono.raw
check mono.aiff mono.raw "1 48000 16 NONE $(size mono.raw)"
echo "ok: AIFF and AIFC files read as WAVE data"
