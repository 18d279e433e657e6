#!/bin/sh
# The scanner follows DTS-HD streams as ffmpeg reads them: a core stream from ffmpeg's DTS
# encoder with an extension substream of our own after every frame (the short or the long sizes
# in its header) is a stream ffprobe counts every frame of, and ffmpeg's dca_core filter gives
# back the core alone. The scanner finds every one of those frames, its frames are the stream
# byte for byte, their cores are what dca_core gives, byte for byte; the same in 16le (the words
# swapped) and in wavwrap's WAVE file of it (14le); a substream whose size is hit begins a broken
# stretch; and the substreams alone, no core, are no stream, but found as substreams without a
# core, also in their WAVE file.
#
# Usage: dts_substreams_test.sh <dts_scan_frames> <insert_substreams> <wavwrap> <sample rate>
#                               <bit rate> <short|long> [launcher]
# Exits 77 (skipped) when ffmpeg or ffprobe is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

scan_frames=$(absolute "$1")
insert=$(absolute "$2")
wavwrap=$(absolute "$3")
rate=$4
bitrate=$5
sizes=$6
launcher=${WAVWRAP_TEST_LAUNCHER-${7:-}}
require_tools ffmpeg ffprobe
enter_work_dir dts-substreams

case $sizes in
  short) substream=1000 ;;  # sizes of 8 and 16 bits
  long) substream=70001 ;;  # 12 and 20 bits, and an odd size: the next frame a byte into a word in 16le
  *) fail "the sizes are short or long, not $sizes" ;;
esac

encode_stream core.dts 2 "$rate" "$bitrate" 5
frames=$(run "$insert" core.dts hd.dts "$sizes" "$substream") || fail "insert_substreams failed"
probed=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 hd.dts 2>/dev/null)
[ "$probed" = "$frames" ] || fail "ffprobe counts $probed frames in the stream with substreams, of $frames"
# shellcheck disable=SC2086
ffmpeg $quiet -i hd.dts -c copy -bsf:a dca_core -f dts dca_core.dts 2>/dev/null ||
  fail "ffmpeg's dca_core cannot read the stream with substreams"
cmp dca_core.dts core.dts || fail "dca_core does not give the core stream back"

# scan FILE EXPECTED: the driver's line for FILE, then its frames and their cores.
scan() {
  run "$scan_frames" "$1" frames.dts cores.dts >scan.out 2>scan.err ||
    fail "dts_scan_frames $1 exited with status $?: $(cat scan.err)"
  [ "$(cat scan.out)" = "$2" ] || fail "$1: the scanner says '$(cat scan.out)', not '$2'"
}
extension=$((frames * substream))
scan hd.dts "$frames $extension 16be 0 none"
cmp frames.dts hd.dts || fail "the frames are not the stream's bytes"
cmp cores.dts dca_core.dts || fail "the cores are not what dca_core gives"

# In 16le; an odd number of bytes would leave the last one alone in its word.
cp hd.dts even.dts
[ $(($(size even.dts) % 2)) = 0 ] || printf '\0' >>even.dts
dd if=even.dts of=le.dts conv=swab status=none
scan le.dts "$frames $extension 16le 0 none"
head -c "$(size hd.dts)" frames.dts | cmp - hd.dts || fail "the 16le frames are not the stream's bytes"
cmp cores.dts dca_core.dts || fail "the 16le cores are not what dca_core gives"

# In wavwrap's WAVE file, 14 bits in every sample; zeros after the stream to a whole number of
# 7 bytes, so that its last bits fill a word.
cp hd.dts padded.dts
while [ $(($(size padded.dts) % 7)) != 0 ]; do printf '\0' >>padded.dts; done
run "$wavwrap" padded.dts >/dev/null || fail "wavwrap failed"
scan padded.dts.wav "$frames $extension 14le 0 none"
cmp frames.dts hd.dts || fail "the frames of the WAVE file are not the stream's bytes"
cmp cores.dts dca_core.dts || fail "the cores of the WAVE file are not what dca_core gives"

# A bit of the third substream's size changed: its frame begins a broken stretch, and the stream
# is found again at the next frame.
core=$(($(size core.dts) / frames))
at=$((2 * (core + substream) + core + 7))
{
  head -c "$at" hd.dts
  printf '%b' "\\0$(printf %o $(($(read_le hd.dts "$at" 1) ^ 16)))"
  tail -c +$((at + 2)) hd.dts
} >hit.dts
scan hit.dts "$((frames - 1)) $((extension - substream)) 16be 1 none"

# The substreams alone: no core stream, but substreams without a core, from the first byte on.
run "$insert" core.dts alone.dts "$sizes" "$substream" alone >/dev/null || fail "insert_substreams failed"
scan alone.dts "0 0 none 0 0:16be"
run "$wavwrap" alone.dts >/dev/null || fail "wavwrap failed"
scan alone.dts.wav "0 0 none 0 $(data_offset alone.dts.wav):14le"
echo "PASS: $frames frames of a $rate Hz core with $sizes-size substreams of $substream bytes"
