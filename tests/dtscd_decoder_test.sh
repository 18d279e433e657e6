#!/bin/sh
# dtscd agrees with a real decoder: ffmpeg's DTS encoder makes a stream, and
#   1. `dtscd check --json` reports the sample rate, channels, samples per frame, frame size and
#      frame count that ffprobe reports, and the problems that follow from them;
#   2. `dtscd extract` gives the stream back byte for byte, and ffmpeg decodes it to the same PCM;
#   3. the same from the WAVE file that wavwrap makes of the stream: at the CD's rate its frames
#      decode to the source's PCM; at any other rate the frames stand off the 14-bit word grid,
#      where no decoder finds them, and extract must still give back every whole frame.
#
# Usage: dtscd_decoder_test.sh <dtscd> <wavwrap> <channels: 2 or 6> <sample rate> <bit rate>
#                              [launcher]
# DTSCD and WAVWRAP in the environment name other programs to test. The programs are started
# through WAVWRAP_TEST_LAUNCHER when it is set, else through the launcher argument (the emulator
# of a build for another machine), else directly. Exits 77 (skipped) when ffmpeg, ffprobe or jq
# is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

dtscd=$(absolute "${DTSCD:-$1}")
wavwrap=$(absolute "${WAVWRAP:-$2}")
channels=$3
rate=$4
bitrate=$5
launcher=${WAVWRAP_TEST_LAUNCHER-${6:-}}
require_tools ffmpeg ffprobe jq
enter_work_dir dtscd-decoder

# At the CD's rate the stream is long enough to be CD-ready (4 seconds at least); elsewhere 2
# seconds are enough to show the figures.
seconds=2
[ "$rate" = 44100 ] && [ "$bitrate" = 1234800 ] && seconds=4.5
encode_stream stream.dts "$channels" "$rate" "$bitrate" "$seconds"
length=$(size stream.dts)

# What ffprobe says: rate, channels and frames of the stream, samples of each decoded frame, and
# the size of each packet (one packet is one frame). Every frame of ffmpeg's stream is alike.
probed=$(ffprobe -v error -count_frames -show_entries stream=sample_rate,channels,nb_read_frames \
  -of csv=p=0 stream.dts)
IFS=, read -r p_rate p_channels p_frames <<EOF
$probed
EOF
p_samples=$(ffprobe -v error -show_entries frame=nb_samples -of default=nw=1 stream.dts |
  sed -n 's/^nb_samples=//p' | sort -u)
p_bytes=$(ffprobe -v error -show_entries packet=size -of default=nw=1 stream.dts |
  sed -n 's/^size=//p' | sort -u)
if [ "$p_rate" != "$rate" ] || [ "$p_channels" != "$channels" ]; then
  fail "ffprobe reads the stream as $p_rate Hz, $p_channels channels"
fi
case $p_samples$p_bytes in
  *[!0-9]*) fail "ffprobe reports frames of unequal size: samples '$p_samples', bytes '$p_bytes'" ;;
esac
[ $((p_frames * p_bytes)) -eq "$length" ] ||
  fail "$p_frames frames of $p_bytes bytes are not the stream's $length bytes"

# The problems that these figures mean for a CD, sorted, as check --json names them.
problems_for() { # frames [cut: the last frame cut short]
  {
    [ "$rate" = 44100 ] || echo sample_rate
    [ $((2 * p_bytes)) -eq $((7 * p_samples)) ] || echo cd_rate
    [ $(($1 * p_samples)) -ge $((4 * rate)) ] || echo short
    [ -z "${2:-}" ] || echo truncated
  } | sort | paste -s -d, -
}

# 1. and 2. The stream file itself.
expected="stream	16be	$rate	$channels	$p_samples	$p_bytes	$p_frames	0	$(problems_for "$p_frames")"
check_json stream.dts "$expected"
extract stream.dts out.dts
cmp stream.dts out.dts || fail "extract did not give the stream back byte for byte"
source_pcm=$(decoded_md5 stream.dts)
[ "$(decoded_md5 out.dts)" = "$source_pcm" ] || fail "the extracted stream decodes to other PCM"

# 3. The stream in wavwrap's WAVE file: 14 bits in each 16-bit sample, from the first sample of
# the data on. wavwrap keeps the whole 14-bit words that the stream fills, and a frame cut short
# at the end is not a whole frame.
run "$wavwrap" stream.dts </dev/null >wrap.out 2>&1 || fail "wavwrap exited with status $?: $(cat wrap.out)"
data=$(data_offset stream.dts.wav)
whole=$((14 * (8 * length / 14) / (8 * p_bytes)))
# The stream's bits that fill no whole word are gone: its last frame is then cut short.
cut=
[ $((whole * p_bytes)) -eq "$length" ] || cut="cut"
expected="wave	14le	$rate	$channels	$p_samples	$p_bytes	$whole	$data	$(problems_for "$whole" $cut)"
check_json stream.dts.wav "$expected"
# A frame cut short is one the file lacks: its whole frames are written, with status 3.
extract stream.dts.wav wav.dts "$([ -n "$cut" ] && echo 3 || echo 0)"
head -c $((whole * p_bytes)) stream.dts >frames.dts
cmp frames.dts wav.dts || fail "extract from the WAVE file did not give back the stream's $whole whole frames"
if [ $((2 * p_bytes)) -eq $((7 * p_samples)) ]; then
  [ "$(decoded_md5 stream.dts.wav)" = "$source_pcm" ] ||
    fail "ffmpeg decodes wavwrap's WAVE file to other PCM than the stream"
  [ "$(decoded_md5 wav.dts)" = "$source_pcm" ] ||
    fail "the stream extracted from the WAVE file decodes to other PCM"
  how="decodes to the source's PCM"
else
  how="gives back all $whole whole frames"
fi

echo "PASS: $channels channels, $rate Hz, $p_bytes-byte frames of $p_samples samples ($bitrate bit/s" \
  "asked): check agrees with ffprobe on the stream and its WAVE file; extract of the stream" \
  "decodes to the source's PCM, and extract of the WAVE file $how"
