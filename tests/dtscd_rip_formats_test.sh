#!/bin/sh
# dtscd on rips in the formats that rippers keep beside WAVE, each made by its own tool from a
# rip of streams from ffmpeg's encoder, and judged by those streams (every extract byte for byte
# the stream it came from) and by ffprobe's count of their frames:
#   - WavPack (wavpack, with and without -m): read as a rip, its MD5 checked as wvunpack checks
#     it, from a file and from a pipe, as a sheet's image, its own cuesheet tag read as its sheet
#     (a sheet beside it winning); a byte hit is damage, a file cut short
#     is truncated (not damaged: its signature stands in the last block), cut inside its first
#     block too; a hybrid file without its correction file is refused with wvunpack's command;
#   - AIFF and AIFC (sox's; ffmpeg's AIFF and AIFC 'sowt'): read as a WAVE rip, an offset rip's
#     offset counted in its samples, its format record checked (48 kHz: wave_format), a file cut
#     short truncated, and a sheet's FILE "x.aiff" AIFF read as AIFF;
#   - FLAC cut short (flac's): before its first frame it is truncated, with no other problem and
#     nothing extracted; cut midway, truncated and not damaged;
#   - a DTS stream that ffmpeg copies into a WAVE file (format 8193) is named as DTS.
#
# Usage: dtscd_rip_formats_test.sh <dtscd> <wavwrap> [launcher]
# Exits 77 (skipped) when ffmpeg, ffprobe, jq, sox, flac, wavpack or wvunpack is absent (unless
# WAVWRAP_REQUIRE_DECODER=1, as in CI). Where this dtscd reads no WavPack or no FLAC (built
# without the library), those files are left out and the rest is tried.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

dtscd=$(absolute "${DTSCD:-$1}")
wavwrap=$(absolute "${WAVWRAP:-$2}")
launcher=${WAVWRAP_TEST_LAUNCHER-${3:-}}
require_tools ffmpeg ffprobe jq sox flac wavpack wvunpack
enter_work_dir dtscd-rip-formats

sector=2352
zeros() { head -c "$1" /dev/zero; }
wave_of() { { wave_header "$(size "$1")"; cat "$1"; } >"$2"; }
# The 14le carriage of a 16be stream, as wavwrap writes it: its WAVE file's data.
carriage() { # STREAM OUT
  rm -f "$1.wav"
  run "$wavwrap" "$1" </dev/null >wrap.out 2>&1 || fail "wavwrap $1: $(cat wrap.out)"
  tail -c +$(($(data_offset "$1.wav") + 1)) "$1.wav" >"$2"
}
probe_frames() { ffprobe -v quiet -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
member() { run "$dtscd" check --json "$1" </dev/null 2>/dev/null | jq -r ".files[0] | $2"; }
problems() { member "$1" '.problems | join(",")'; }
# expect_extract FILE STREAM: extract of FILE gives STREAM exactly.
expect_extract() {
  extract "$1" out.dts
  cmp -s "$2" out.dts || fail "$1: extract gave $(size out.dts) bytes, not the $(size "$2") of $2"
}
# expect_nothing FILE WORDS: extract of FILE fails (status 1), writes no file, and says WORDS.
expect_nothing() {
  rm -f nothing.dts
  status=0
  run "$dtscd" extract -o nothing.dts "$1" </dev/null >extract.out 2>&1 || status=$?
  [ "$status" = 1 ] || fail "extract $1 exited with status $status: $(cat extract.out)"
  [ ! -e nothing.dts ] || fail "extract $1 wrote a file"
  grep -qF "$2" extract.out || fail "extract $1 said '$(cat extract.out)', not '$2'"
}

# The rip: a CD-rate stream of 5 s (its frames counted by ffprobe), wrapped; an offset rip of it
# (667 samples of silence before, a sector's padding after); an album of two tracks, each padded
# to whole sectors, 2 s of silence between them, and its sheet.
encode_stream a.dts 2 44100 1234800 5
encode_stream b.dts 6 44100 1234800 4.5
fa=$(probe_frames a.dts)
[ "$fa" = $(($(size a.dts) / 1792)) ] || fail "ffprobe counts $fa frames in a.dts"
fb=$(probe_frames b.dts)
carriage a.dts a.raw
carriage b.dts b.raw
wave_of a.raw rip.wav
{ zeros $((667 * 4)); cat a.raw; zeros "$sector"; } >offset.raw
wave_of offset.raw offset.wav
pad() { bytes=$(size "$1"); zeros $(((sector - bytes % sector) % sector)); }
{ cat a.raw; pad a.raw; zeros $((150 * sector)); cat b.raw; pad b.raw; } >album.raw
wave_of album.raw album.wav
s2=$((($(size a.raw) + sector - 1) / sector + 150))
sheet() { # IMAGE TYPE: a sheet of the album's two tracks over IMAGE
  printf 'FILE "%s" %s\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 %02d:%02d:%02d\n' \
    "$1" "$2" $((s2 / 75 / 60)) $((s2 / 75 % 60)) $((s2 % 75))
}
# expect_tracks SHEET: extract of SHEET gives the album's two streams, one file each.
expect_tracks() {
  rm -rf tracks && mkdir tracks
  run "$dtscd" extract -o tracks "$1" </dev/null >extract.out 2>&1 || fail "extract $1: $(cat extract.out)"
  cmp -s a.dts "tracks/01.dts" || fail "$1: track 1 is not a.dts: $(ls -l tracks)"
  cmp -s b.dts "tracks/02.dts" || fail "$1: track 2 is not b.dts: $(ls -l tracks)"
  [ "$(member "$1" '[.programmes[] | .frames] | join(",")')" = "$fa,$fb" ] ||
    fail "$1: the tracks' frames are not ffprobe's $fa and $fb"
}
cd_fields="44100	2	512	1792	$fa"

# 1. WavPack, where this dtscd reads it (not in the cross and Windows builds without libwavpack).
wavpack_rips() {
  check_json rip.wv "wavpack	14le	$cd_fields	0	"
  [ "$(member rip.wv .md5)" = matches ] || fail "rip.wv: md5 $(member rip.wv .md5), not matches"
  run "$dtscd" check rip.wv </dev/null >wv.txt 2>&1 || true
  head -n 1 wv.txt | grep -qx "rip.wv: WavPack file, DTS carried 14le" || fail "rip.wv: the report does not name the kind: $(cat wv.txt)"
  expect_extract rip.wv a.dts
  # shellcheck disable=SC2002  # a pipe, which a redirected file is not
  cat rip.wv | run "$dtscd" extract -o - - >piped.dts 2>pipe.err || fail "extract - of rip.wv: $(cat pipe.err)"
  cmp -s a.dts piped.dts || fail "cat rip.wv | extract -o - - is not the stream"
  wavpack -q -m offset.wav -o offset.wv || fail "wavpack could not encode the offset rip"
  check_json offset.wv "wavpack	14le	$cd_fields	$((667 * 4))	off_grid,offset"
  expect_extract offset.wv a.dts
  wavpack -q -hh rip.wav -o plain.wv || fail "wavpack could not encode the rip"
  check_json plain.wv "wavpack	14le	$cd_fields	0	"
  [ "$(member plain.wv .md5)" = missing ] || fail "plain.wv: md5 $(member plain.wv .md5), not missing"
  # A byte hit in the middle: what wvunpack finds, dtscd finds.
  cp rip.wv hit.wv
  printf '\125' | dd of=hit.wv bs=1 seek=$(($(size hit.wv) / 2)) conv=notrunc 2>/dev/null
  if wvunpack -q -m hit.wv -o /dev/null 2>/dev/null; then fail "wvunpack finds no damage in hit.wv"; fi
  case ",$(problems hit.wv)," in *,damaged,*) ;; *) fail "hit.wv: problems $(problems hit.wv), not damaged" ;; esac
  # Cut short: what is missing is what wvunpack cannot decode; no damage, no signature to check.
  head -c $(($(size rip.wv) / 2)) rip.wv >cut.wv
  decoded=$(wvunpack -q -r cut.wv -o - 2>/dev/null | wc -c)
  [ "$(member cut.wv .missing_bytes)" = $(($(size a.raw) - decoded)) ] ||
    fail "cut.wv: missing_bytes $(member cut.wv .missing_bytes), where wvunpack decodes $decoded of $(size a.raw)"
  case ",$(problems cut.wv)," in
    *,damaged,*) fail "cut.wv is damaged: $(problems cut.wv)" ;;
    *,truncated,*) ;;
    *) fail "cut.wv: problems $(problems cut.wv), not truncated" ;;
  esac
  [ "$(member cut.wv .md5)" = unchecked ] || fail "cut.wv: md5 $(member cut.wv .md5), not unchecked"
  head -c 1000 rip.wv >first.wv
  [ "$(problems first.wv)" = truncated ] || fail "first.wv (cut in its first block): $(problems first.wv)"
  [ "$(member first.wv .missing_bytes)" = "$(size a.raw)" ] || fail "first.wv: missing_bytes $(member first.wv .missing_bytes)"
  expect_nothing first.wv "cut short before its first sample"
  # A hybrid file read without its correction file: lossy samples.
  wavpack -q -b3 -c rip.wav -o hybrid.wv || fail "wavpack could not encode a hybrid file"
  [ "$(problems hybrid.wv)" = unreadable ] || fail "hybrid.wv: problems $(problems hybrid.wv)"
  run "$dtscd" check hybrid.wv </dev/null 2>&1 | grep -qF "wvunpack hybrid.wv reads both" ||
    fail "hybrid.wv: no word of its correction file"
  # As a sheet's image; with the sheet as its own cuesheet tag, as its own sheet, which a sheet
  # beside it overrules.
  sheet album.wav WAVE >tag.cue
  wavpack -q -m -w "cuesheet=@tag.cue" album.wav -o album.wv || fail "wavpack could not encode the album"
  sheet album.wv WAVE >wv.cue
  expect_tracks wv.cue
  run "$dtscd" check wv.cue </dev/null 2>&1 | grep -qF "its cuesheet tag not read: the sheet beside it wins" ||
    fail "wv.cue: the report does not say that the sheet beside the image wins over its tag"
  expect_tracks album.wv
  run "$dtscd" check album.wv </dev/null 2>&1 | grep -q "^  cue sheet  *its cuesheet tag$" ||
    fail "album.wv: the report does not say that its own sheet was read"
}
wavpack -q -m rip.wav -o rip.wv || fail "wavpack could not encode the rip"
read_formats=
if run "$dtscd" check rip.wv </dev/null 2>&1 | grep -q "built without libwavpack"; then
  echo "this dtscd is built without libwavpack: its WavPack files are not tried"
else
  wavpack_rips
  read_formats="WavPack rips (MD5, pipes, damage, cuts, hybrid, a sheet's image, its own tag), "
fi

# 2. AIFF and AIFC: the same samples, big-endian (AIFC 'sowt': little-endian).
sox rip.wav rip.aiff
sox rip.wav rip.aifc
# ffmpeg takes the bare samples: of a WAVE file, it would decode the stream it finds in them.
# shellcheck disable=SC2086
ffmpeg $quiet -f s16le -ar 44100 -ac 2 -i a.raw -c:a pcm_s16be ff.aiff || fail "ffmpeg wrote no AIFF file"
# shellcheck disable=SC2086
ffmpeg $quiet -f s16le -ar 44100 -ac 2 -i a.raw -c:a pcm_s16le -f aiff sowt.aifc ||
  fail "ffmpeg wrote no AIFC file"
for entry in rip.aiff:aiff rip.aifc:aifc ff.aiff:aiff sowt.aifc:aifc; do
  file=${entry%%:*}
  kind=${entry#*:}
  # The samples' offset in the file, from where sox's and ffmpeg's own reading of them starts:
  # the file's size less the samples'.
  at=$(($(size "$file") - $(size a.raw)))
  check_json "$file" "$kind	14le	$cd_fields	$at	"
  expect_extract "$file" a.dts
done
run "$dtscd" check rip.aifc </dev/null 2>&1 | head -n 1 | grep -qx "rip.aifc: AIFC file, DTS carried 14le" ||
  fail "rip.aifc: the report does not name the kind"
sox offset.wav offset.aiff
check_json offset.aiff "aiff	14le	$cd_fields	$(($(size offset.aiff) - $(size offset.raw) + 667 * 4))	off_grid,offset"
expect_extract offset.aiff a.dts
# The same samples labelled 48 kHz: the record is checked as a WAVE file's is.
# shellcheck disable=SC2086
ffmpeg $quiet -f s16le -ar 48000 -ac 2 -i a.raw -c:a pcm_s16be r48.aiff || fail "ffmpeg wrote no 48 kHz AIFF"
[ "$(problems r48.aiff)" = wave_format ] || fail "r48.aiff: problems $(problems r48.aiff), not wave_format"
[ "$(member r48.aiff .wave_format.sample_rate)" = 48000 ] || fail "r48.aiff: the record read is not 48 kHz"
expect_extract r48.aiff a.dts
head -c $(($(size rip.aiff) - 10000)) rip.aiff >cut.aiff
[ "$(member cut.aiff .missing_bytes)" = 10000 ] || fail "cut.aiff: missing_bytes $(member cut.aiff .missing_bytes)"
case ",$(problems cut.aiff)," in *,truncated,*) ;; *) fail "cut.aiff: problems $(problems cut.aiff)" ;; esac
sox album.wav album.aiff
sheet album.aiff AIFF >aiff.cue
expect_tracks aiff.cue

# 3. FLAC cut short: before its first frame (at it, inside it), and midway.
flac_cuts() {
  # Where the first frame starts: past the metadata blocks, each a 4-byte header (the last one's
  # first bit set) and its length.
  at=4
  while :; do
    type=$(read_le rip.flac "$at" 1)
    length=$(($(read_le rip.flac $((at + 1)) 1) * 65536 + $(read_le rip.flac $((at + 2)) 1) * 256 + $(read_le rip.flac $((at + 3)) 1)))
    at=$((at + 4 + length))
    [ "$type" -lt 128 ] || break
  done
  for cut in 100 "$at" $((at + 3000)); do
    head -c "$cut" rip.flac >first.flac
    [ "$(problems first.flac)" = truncated ] || fail "rip.flac cut at byte $cut (first frame at $at): problems $(problems first.flac)"
    [ "$(member first.flac .missing_bytes)" = "$(size a.raw)" ] || fail "rip.flac cut at $cut: missing_bytes $(member first.flac .missing_bytes)"
    [ "$(member first.flac .md5)" = unchecked ] || fail "rip.flac cut at $cut: md5 $(member first.flac .md5)"
    expect_nothing first.flac "cut short before its first sample"
  done
  head -c $(($(size rip.flac) / 2)) rip.flac >half.flac
  case ",$(problems half.flac)," in
    *,damaged,*) fail "half.flac is damaged: $(problems half.flac)" ;;
    *,truncated,*) ;;
    *) fail "half.flac: problems $(problems half.flac), not truncated" ;;
  esac
}
flac --silent --force -o rip.flac rip.wav 2>flac.err || fail "flac could not encode the rip: $(cat flac.err)"
if reads_flac rip.flac; then
  flac_cuts
  read_formats="${read_formats}FLAC cut before its first frame, "
else
  echo "this dtscd is built without libFLAC: its FLAC files are not tried"
fi

# 4. The stream as ffmpeg copies it into a WAVE file: format 8193, its frames as they are.
# shellcheck disable=SC2086
ffmpeg $quiet -i a.dts -c:a copy copied.wav || fail "ffmpeg could not copy the stream into a WAVE file"
[ "$(member copied.wav .wave_format.format_tag)" = 8193 ] || fail "ffmpeg wrote format $(member copied.wav .wave_format.format_tag)"
check_json copied.wav "wave	16be	$cd_fields	$(data_offset copied.wav)	wave_carriage,wave_format"
run "$dtscd" check copied.wav </dev/null >copied.txt 2>&1 || true
grep -q "^  WAVE format  *format 8193 (DTS), 2 channels" copied.txt || fail "copied.wav: the format is not named: $(cat copied.txt)"
grep -qF "a stream put into a WAVE file as it is (as 'ffmpeg -c copy' writes one)" copied.txt ||
  fail "copied.wav: the advice does not say what the file is: $(cat copied.txt)"
expect_extract copied.wav a.dts

echo "PASS: ${read_formats}AIFF and AIFC rips (offset, 48 kHz, cut, a sheet's image), WAVE format 8193"
