#!/bin/sh
# dtscd and DTS-HD streams as ffmpeg reads them: a core stream from ffmpeg's DTS encoder with an
# extension substream of our own after every frame (the short or the long sizes in its header),
# whose frames ffprobe counts and whose core ffmpeg's dca_core filter gives back.
#   1. `dtscd check` counts the frames ffprobe counts, names the substreams (their bytes) and
#      gives the verdict: a 48 kHz core its own problems (sample_rate, cd_rate); a core at the
#      CD's sample rate and rate the problem extension (status 1), whose advice is --core;
#   2. `dtscd extract` gives the stream exactly, its summary counting every byte; --core gives
#      what dca_core gives, byte for byte, and of the core stream alone that stream;
#   3. the same from wavwrap's WAVE file of the stream;
#   4. a substream whose size is hit begins a broken stretch, and extract leaves its frame out (in
#      the WAVE file, the frames up to the next on the carriage's words too);
#   5. the substreams alone, with no core, are named as such (DTS Express), also in their WAVE
#      file, and extract writes nothing of them.
#
# Usage: dtscd_hd_test.sh <dtscd> <insert_substreams> <wavwrap> <sample rate> <bit rate>
#                         <short|long> [launcher]
# DTSCD and WAVWRAP in the environment name other programs to test. Exits 77 (skipped) when
# ffmpeg, ffprobe or jq is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

dtscd=$(absolute "${DTSCD:-$1}")
insert=$(absolute "$2")
wavwrap=$(absolute "${WAVWRAP:-$3}")
rate=$4
bitrate=$5
sizes=$6
launcher=${WAVWRAP_TEST_LAUNCHER-${7:-}}
require_tools ffmpeg ffprobe jq
enter_work_dir dtscd-hd

case $sizes in
  short) substream=1000 ;; # sizes of 8 and 16 bits
  long) substream=5001 ;;  # 12 and 20 bits, and an odd size: the next frame a byte into a word
  *) fail "the sizes are short or long, not $sizes" ;;
esac

encode_stream core.dts 2 "$rate" "$bitrate" 5
frames=$(run "$insert" core.dts hd.dts "$sizes" "$substream") || fail "insert_substreams failed"
probed=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 hd.dts 2>/dev/null)
[ "$probed" = "$frames" ] || fail "ffprobe counts $probed frames in the stream with substreams, of $frames"
# shellcheck disable=SC2086
ffmpeg $quiet -i hd.dts -c copy -bsf:a dca_core -f dts dca_core.dts 2>/dev/null ||
  fail "ffmpeg's dca_core cannot read the stream with substreams"
core=$(($(size core.dts) / frames))
extension=$((frames * substream))

# A core at the CD's sample rate and rate is fit, its extension is not; any other core is unfit
# for what it is, as without an extension.
if [ "$rate" = 44100 ] && [ "$bitrate" = 1234800 ]; then
  problems=extension
else
  problems=cd_rate,sample_rate
fi

# said FILE TEXT: what `dtscd check FILE` prints holds TEXT.
said() {
  run "$dtscd" check "$1" </dev/null >check.txt 2>&1 || true
  grep -qF -- "$2" check.txt || fail "check $1 does not say '$2':
$(cat check.txt)"
}

# extract_to OUT FILE [OPTION] [STATUS]: `dtscd extract [OPTION] -o OUT FILE` exits with STATUS (0
# unless given) and writes OUT.
extract_to() {
  rm -f "$1"
  status=0
  # shellcheck disable=SC2086  # no option, or one
  run "$dtscd" extract ${3:-} -o "$1" "$2" </dev/null >extract.out 2>&1 || status=$?
  [ "$status" = "${4:-0}" ] ||
    fail "extract ${3:+$3 }$2 exited with status $status, not ${4:-0}: $(cat extract.out)"
  [ -f "$1" ] || fail "extract ${3:+$3 }$2 wrote no $1: $(cat extract.out)"
}

# The stream file, and wavwrap's WAVE file of it (zeros after the stream to a whole number of 7
# bytes, so that its last bits fill a word), whose first frame is at its data's first byte.
cp hd.dts padded.dts
while [ $(($(size padded.dts) % 7)) != 0 ]; do printf '\0' >>padded.dts; done
run "$wavwrap" padded.dts >/dev/null || fail "wavwrap failed"
for file in hd.dts padded.dts.wav; do
  case $file in
    *.wav) fields="wave	14le" first=$(data_offset "$file") ;;
    *) fields="stream	16be" first=0 ;;
  esac
  check_json "$file" "$fields	$rate	2	512	$core	$frames	$first	$problems"
  [ "$(jq '.files[0] | [.extension_bytes, .substreams_alone]' -c check.json)" = "[$extension,null]" ] ||
    fail "check $file: $(jq -c '.files[0] | [.extension_bytes, .substreams_alone]' check.json), not $extension bytes of substreams"
  said "$file" "  extension             DTS-HD substreams, $substream bytes after each core frame ("
  said "$file" "a CD carries the core alone"
  [ "$problems" = extension ] && said "$file" "this core is CD-ready (44100 Hz, 1234.8 kbit/s): 'dtscd extract --core $file' writes the core frames alone"

  extract_to whole.dts "$file"
  cmp whole.dts hd.dts || fail "extract $file does not give the stream with its substreams"
  grep -qF "wrote $frames frames ($(size hd.dts) bytes, their DTS-HD extension substreams included)" extract.out ||
    fail "extract $file does not count every byte it wrote: $(cat extract.out)"
  extract_to cores.dts "$file" --core
  cmp cores.dts dca_core.dts || fail "extract --core $file does not give what dca_core gives"
  grep -qF "wrote $frames frames ($(size core.dts) bytes, the cores alone: $extension bytes of DTS-HD extension substreams left out)" extract.out ||
    fail "extract --core $file does not say what it wrote: $(cat extract.out)"
done
cmp dca_core.dts core.dts || fail "dca_core does not give the core stream back"
extract_to plain.dts core.dts --core
cmp plain.dts core.dts || fail "extract --core of a core stream alone is not that stream"

# A bit of the third substream's size changed: its frame is a broken stretch, from its first byte,
# and the stream goes on at the next frame.
frame=$((core + substream))
at=$((2 * frame + core + 7))
{
  head -c "$at" hd.dts
  printf '%b' "\\0$(printf %o $(($(read_le hd.dts "$at" 1) ^ 16)))"
  tail -c +$((at + 2)) hd.dts
} >hit.dts
# In the WAVE file the stretch starts after the 14-bit word that holds the frame's first bit, a word
# that the frame before holds the end of, and the stream is found again where a frame starts on a whole word (frames of this size stand off the
# words but every seventh or so: the search looks at the words' sync).
cp hit.dts hitpadded.dts
while [ $(($(size hitpadded.dts) % 7)) != 0 ]; do printf '\0' >>hitpadded.dts; done
run "$wavwrap" hitpadded.dts >/dev/null || fail "wavwrap failed"
for file in hit.dts hitpadded.dts.wav; do
  case $file in
    *.wav)
      first=$(data_offset "$file")
      fields="wave	14le" broken=$((first + 2 * ((2 * frame * 8 + 13) / 14)))
      next=3
      while [ $((next * frame * 8 % 14)) != 0 ]; do next=$((next + 1)); done
      ;;
    *) fields="stream	16be" first=0 broken=$((2 * frame)) next=3 ;;
  esac
  {
    head -c $((2 * frame)) hd.dts
    tail -c +$((next * frame + 1)) hd.dts
  } >expected.dts
  check_json "$file" "$fields	$rate	2	512	$core	$((frames - next + 2))	$first	broken_frames,$problems"
  [ "$(jq -c '.files[0] | [.broken_stretches, .first_broken_offset]' check.json)" = "[1,$broken]" ] ||
    fail "check $file: $(jq -c '.files[0] | [.broken_stretches, .first_broken_offset]' check.json), not one broken stretch at byte $broken"
  extract_to left.dts "$file" "" 3
  cmp left.dts expected.dts || fail "extract $file does not give every frame but the broken ones"
done

# The substreams alone: no stream, but named, from the first byte on (in the WAVE file, from its
# data's first byte); nothing is extracted.
run "$insert" core.dts alone.dts "$sizes" "$substream" alone >/dev/null || fail "insert_substreams failed"
run "$wavwrap" alone.dts >/dev/null || fail "wavwrap failed"
for file in alone.dts alone.dts.wav; do
  case $file in
    *.wav) kind=wave form=14le first=$(data_offset "$file") ;;
    *) kind=stream form=16be first=0 ;;
  esac
  check_json "$file" "$kind								no_stream"
  [ "$(jq -c '.files[0].substreams_alone' check.json)" = "{\"offset\":$first,\"form\":\"$form\"}" ] ||
    fail "check $file: substreams_alone is $(jq -c '.files[0].substreams_alone' check.json)"
  said "$file" "DTS-HD extension substreams without a core (DTS Express): nothing a CD can carry"
  status=0
  run "$dtscd" extract -o nothing.dts "$file" </dev/null >extract.out 2>&1 || status=$?
  if [ "$status" != 1 ] || [ -e nothing.dts ]; then
    fail "extract $file exited with status $status: $(cat extract.out)"
  fi
  grep -qF "only DTS-HD extension substreams without a core (DTS Express)" extract.out ||
    fail "extract $file does not say what it holds: $(cat extract.out)"
done
echo "PASS: $frames frames of a $rate Hz core with $sizes-size substreams of $substream bytes"
