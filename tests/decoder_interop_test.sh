#!/bin/sh
# A real decoder reads what wavwrap writes: ffmpeg encodes a DTS stream, wavwrap wraps it, and
#   1. ffprobe finds DTS inside the WAVE file;
#   2. ffmpeg decodes the WAVE file to the same PCM, byte for byte, as the stream itself;
#   3. wavunwrap gives the stream back exactly.
#
# Usage: decoder_interop_test.sh <wavwrap> <wavunwrap> <channels: 2 or 6> [launcher]
# WAVWRAP and WAVUNWRAP in the environment name other programs to test, as for the other tests.
# The programs are started through WAVWRAP_TEST_LAUNCHER when it is set, else through the
# launcher argument (the emulator of a build for another machine), else directly; the launcher is
# a command whose words are separated by spaces.
# Exits 77 (skipped) when ffmpeg or ffprobe is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

# Relative paths stay good after the cd below; a bare name is looked up in PATH.
absolute() {
  case $1 in
    /*) echo "$1" ;;
    */*) echo "$PWD/$1" ;;
    *) echo "$1" ;;
  esac
}
wavwrap=$(absolute "${WAVWRAP:-$1}")
wavunwrap=$(absolute "${WAVUNWRAP:-$2}")
channels=$3
launcher=${WAVWRAP_TEST_LAUNCHER-${4:-}}

fail() {
  echo "FAIL: $*"
  exit 1
}

for tool in ffmpeg ffprobe; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ "${WAVWRAP_REQUIRE_DECODER:-0}" = 1 ]; then
      fail "$tool is not installed, and WAVWRAP_REQUIRE_DECODER=1 forbids skipping this test"
    fi
    reason="$tool is not installed; the test with a real DTS decoder needs ffmpeg and ffprobe"
    echo "SKIP: $reason"
    # Run by ctest, the reason is kept for it to print after the run (WAVWRAP_SKIP_LOG), since
    # ctest shows no output of a test that skipped.
    if [ -n "${WAVWRAP_SKIP_LOG:-}" ]; then
      printf '%s\t%s\n' "${WAVWRAP_TEST_NAME:-$0}" "$reason" >>"$WAVWRAP_SKIP_LOG/${WAVWRAP_TEST_NAME:-$$}.txt"
    fi
    exit 77
  fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/wavwrap-decoder-XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
cd "$dir"

quiet="-hide_banner -nostdin -loglevel error"
# 3 seconds at 1234.8 kbit/s, the rate of a DTS CD. The 6-channel stream gives every channel a
# tone of its own, so that a channel moved or lost would change the decoded PCM.
case $channels in
  2)
    # shellcheck disable=SC2086
    ffmpeg $quiet -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 \
      -c:a dca -strict -2 -b:a 1234800 stream.dts ||
      fail "ffmpeg could not make a 2-channel DTS stream"
    ;;
  6)
    tones=
    inputs=
    i=0
    for f in 440 554 659 110 880 988; do
      tones="${tones}sine=frequency=$f:sample_rate=44100:duration=3[c$i];"
      inputs="${inputs}[c$i]"
      i=$((i + 1))
    done
    # shellcheck disable=SC2086
    ffmpeg $quiet -filter_complex "${tones}${inputs}join=inputs=6:channel_layout=5.1(side)" \
      -c:a dca -strict -2 -b:a 1234800 stream.dts ||
      fail "ffmpeg could not make a 6-channel DTS stream"
    ;;
  *)
    fail "channels must be 2 or 6, not $channels"
    ;;
esac

size() { wc -c <"$1" | tr -d ' '; }

length=$(size stream.dts)
[ "$length" -gt 0 ] || fail "ffmpeg made an empty stream"
# DTS frames are whole 14-bit words here (1792 bytes at this rate), so the round trip loses
# nothing; were that ever not so, the comparison below would be against the wrong bytes.
[ $((length % 7)) -eq 0 ] || fail "a stream of $length bytes is not a multiple of 7"
probed=$(ffprobe -v error -show_entries stream=codec_name,channels -of csv=p=0 stream.dts)
[ "$probed" = "dts,$channels" ] || fail "ffprobe reads the stream itself as '$probed'"

# shellcheck disable=SC2086
$launcher "$wavwrap" stream.dts </dev/null >wrap.out || fail "wavwrap exited with status $?: $(cat wrap.out)"

# Four samples (8 bytes) for every 7 stream bytes, after a header of 46 bytes.
[ "$(size stream.dts.wav)" -eq $((46 + length * 8 / 7)) ] ||
  fail "stream.dts.wav holds $(size stream.dts.wav) bytes, not $((46 + length * 8 / 7))"
# The data starts with the DTS sync word as the 14-bit little-endian form spells it.
sync=$(od -A n -t x1 -j 46 -N 4 stream.dts.wav | tr -d ' \n')
[ "$sync" = ff1f00e8 ] || fail "the data starts with $sync, not the 14-bit sync ff1f00e8"

# 1. A decoder that looks into the samples finds DTS there, with all its channels.
probed=$(ffprobe -v error -show_entries stream=codec_name,channels -of csv=p=0 stream.dts.wav)
[ "$probed" = "dts,$channels" ] || fail "ffprobe reads stream.dts.wav as '$probed', not dts,$channels"

# 2. The same PCM from the WAVE file as from the stream, in the decoder's own float samples.
# shellcheck disable=SC2086
ffmpeg $quiet -i stream.dts -f f32le direct.pcm || fail "ffmpeg could not decode stream.dts"
# shellcheck disable=SC2086
ffmpeg $quiet -i stream.dts.wav -f f32le wrapped.pcm || fail "ffmpeg could not decode stream.dts.wav"
# At least the 3 seconds of every channel, and not silence, so that equal means something.
[ "$(size direct.pcm)" -ge $((3 * 44100 * channels * 4)) ] ||
  fail "the stream decodes to only $(size direct.pcm) bytes of PCM"
[ "$(tr -d '\000' <direct.pcm | head -c 1 | wc -c)" -eq 1 ] || fail "the stream decodes to silence"
cmp direct.pcm wrapped.pcm ||
  fail "the WAVE file decodes to other PCM than the stream ($(size wrapped.pcm) bytes against $(size direct.pcm))"

# 3. The stream comes back exactly.
# shellcheck disable=SC2086
$launcher "$wavunwrap" stream.dts.wav </dev/null >unwrap.out || fail "wavunwrap exited with status $?: $(cat unwrap.out)"
cmp stream.dts stream.dts.wav.dts || fail "wavunwrap did not give the stream back exactly"

echo "PASS: $channels-channel DTS stream of $length bytes: ffprobe sees DTS in the WAVE file," \
  "the decoded PCM is the same ($(size direct.pcm) bytes), and the round trip is exact"
