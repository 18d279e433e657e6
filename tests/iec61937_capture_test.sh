#!/bin/sh
# The IEC 61937 reading agrees with ffmpeg on real captures: `ffmpeg -f spdif` of a DTS stream
# from ffmpeg's encoder, with its words little-endian (the default) and big-endian, raw and as
# the samples of a WAVE file, gives back ffprobe's frame count and the stream byte for byte.
# Forty seconds: 3446 frames of a CD-rate stream, 3750 of a 48 kHz one.
#
# Usage: iec61937_capture_test.sh <iec61937_frames> <channels: 2 or 6> <sample rate> <bit rate>
#                                 [launcher]
# Exits 77 (skipped) when ffmpeg or ffprobe is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

frames_of=$(absolute "$1")
channels=$2
rate=$3
bitrate=$4
launcher=${WAVWRAP_TEST_LAUNCHER-${5:-}}
require_tools ffmpeg ffprobe
enter_work_dir iec61937-capture

encode_stream stream.dts "$channels" "$rate" "$bitrate" 40
probed=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 stream.dts)
[ "$probed" -gt 0 ] || fail "ffprobe reads no frames in the stream"

# read CAPTURE ORDER OFFSET: every frame, in the word order, the first at OFFSET.
read_capture() {
  run "$frames_of" "$1" frames.dts >frames.out 2>frames.err ||
    fail "iec61937_frames $1 exited with status $?: $(cat frames.err)"
  [ "$(cat frames.out)" = "$probed $3 $2" ] ||
    fail "$1: found '$(cat frames.out)', where ffprobe reads $probed frames (words $2, at $3)"
  cmp frames.dts stream.dts || fail "$1: the frames are not the stream's bytes"
}

# shellcheck disable=SC2086
ffmpeg $quiet -i stream.dts -c:a copy -f spdif le.spdif || fail "ffmpeg made no capture"
# ffmpeg reads its capture back as the stream (it reads little-endian words only), so the
# capture is what the stream's frames make.
# shellcheck disable=SC2086
ffmpeg $quiet -f spdif -i le.spdif -c:a copy -f dts demuxed.dts || fail "ffmpeg cannot read le.spdif"
cmp demuxed.dts stream.dts || fail "ffmpeg's own reading of le.spdif is not the stream"
read_capture le.spdif le 0
# shellcheck disable=SC2086
ffmpeg $quiet -i stream.dts -c:a copy -f spdif -spdif_flags be be.spdif ||
  fail "ffmpeg made no big-endian capture"
read_capture be.spdif be 0
# The capture as a sound card records it: the samples of a WAVE file. The header is not a burst.
# shellcheck disable=SC2086
ffmpeg $quiet -f s16le -ar "$rate" -ac 2 -i le.spdif -c:a pcm_s16le capture.wav ||
  fail "ffmpeg made no WAVE file of the capture"
read_capture capture.wav le "$(data_offset capture.wav)"
echo "PASS: $probed frames in each capture of the $channels-channel $rate Hz stream"
