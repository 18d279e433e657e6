#!/bin/sh
# dtscd on the inputs that users keep beside plain WAVE rips: a FLAC file of a rip (its MD5
# matching, broken by one flipped sample, or left out), standard input and output, and the WAVE
# files that writers other than a ripper leave: RF64 from ffmpeg, a fmt chunk after the data, a
# data chunk whose size is 0 or past the end; S/PDIF captures; a stream wrapped after a tag.
# A CD stream from ffmpeg, wrapped by wavwrap, is the
# rip; every extract is compared with that stream byte for byte, and checks with what the file's
# making says.
#
# Usage: dtscd_input_test.sh <dtscd> <wavwrap> [launcher]
# DTSCD and WAVWRAP in the environment name other programs to test. The programs are started
# through WAVWRAP_TEST_LAUNCHER when it is set, else through the launcher argument. Exits 77
# (skipped) when ffmpeg, jq or flac is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI), and when
# this dtscd is built without FLAC.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

dtscd=$(absolute "${DTSCD:-$1}")
wavwrap=$(absolute "${WAVWRAP:-$2}")
launcher=${WAVWRAP_TEST_LAUNCHER-${3:-}}
require_tools ffmpeg jq flac
enter_work_dir dtscd-input

# 5 seconds at the CD's rate: 431 frames of 1792 bytes, 512 samples each, in a CD-ready rip.
encode_stream stream.dts 2 44100 1234800 5
frames=$(($(size stream.dts) / 1792))
run "$wavwrap" stream.dts </dev/null >wrap.out 2>&1 || fail "wavwrap exited with status $?: $(cat wrap.out)"
mv stream.dts.wav rip.wav
offset=$(data_offset rip.wav)
tail -c +$((offset + 1)) rip.wav >samples.raw
cd_fields="44100	2	512	1792	$frames"

# expect_extract FILE WHAT: extract of FILE gives the stream exactly.
expect_extract() {
  extract "$1" out.dts "${3:-0}"
  cmp -s stream.dts out.dts || fail "$2: extract gave $(size out.dts) bytes, not the stream's $(size stream.dts)"
}

# member FILE JQ: one member of check's JSON report of FILE.
member() { run "$dtscd" check --json "$1" </dev/null 2>/dev/null | jq -r ".files[0] | $2"; }

# FLAC: the rip's samples, so the same report, the same stream; the MD5 checked as it is read.
flac --silent --force -o rip.flac rip.wav 2>flac.err || fail "flac could not encode the rip: $(cat flac.err)"
run "$dtscd" check rip.flac </dev/null >flac.txt 2>&1 || true
if grep -q "built without libFLAC" flac.txt; then skip "this dtscd is built without libFLAC"; fi
check_json rip.flac "flac	14le	$cd_fields	0	"
[ "$(member rip.flac .md5)" = matches ] || fail "rip.flac: md5 is $(member rip.flac .md5), not matches"
grep -q "^  MD5 signature  *matches the samples" flac.txt || fail "rip.flac: no MD5 line in $(cat flac.txt)"
expect_extract rip.flac "FLAC rip"

# One sample flipped in the middle, encoded again, and the first file's MD5 put back: the samples
# decode, but are not those encoded. The MD5 is the last 16 bytes of STREAMINFO, at byte 26.
od -A n -t u1 -j 400000 -N 1 samples.raw | tr -d ' ' >byte
{
  head -c 400000 samples.raw
  printf '%b' "\\0$(printf %o $(($(cat byte) ^ 1)))"
  tail -c +400002 samples.raw
} >flipped.raw
cmp -s samples.raw flipped.raw && fail "the flipped samples are the rip's"
flac --silent --force --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 \
  -o flipped.flac flipped.raw 2>flac.err || fail "flac could not encode the flipped samples: $(cat flac.err)"
dd if=rip.flac of=flipped.flac bs=1 skip=26 seek=26 count=16 conv=notrunc status=none
problems=$(member flipped.flac '.problems | join(",")')
case ",$problems," in *,damaged,*) ;; *) fail "flipped.flac: problems $problems, not damaged" ;; esac
[ "$(member flipped.flac .md5)" = mismatch ] || fail "flipped.flac: md5 is $(member flipped.flac .md5)"
# A bit changed inside a frame leaves every header whole: only the MD5 tells, and the report
# must not promise that extract gives the stream exactly.
run "$dtscd" check flipped.flac </dev/null >flipped.txt 2>&1 || true
grep -q "^  the stream in it: not whole (see below)$" flipped.txt ||
  fail "flipped.flac: the report takes the stream for whole: $(cat flipped.txt)"
# A FLAC file cut short holds fewer samples than its STREAMINFO declares: truncated, by as many
# bytes as flac's own decoding of it falls short of the rip's samples.
head -c $(($(size rip.flac) * 2 / 3)) rip.flac >cut.flac
decoded=$(flac -d -c -s --force-raw-format --endian=little --sign=signed cut.flac 2>/dev/null | wc -c)
[ "$(member cut.flac .missing_bytes)" = $(($(size samples.raw) - decoded)) ] ||
  fail "cut.flac: missing_bytes $(member cut.flac .missing_bytes), where flac decodes $decoded of $(size samples.raw)"
problems=$(member cut.flac '.problems | join(",")')
case ",$problems," in *,truncated,*) ;; *) fail "cut.flac: problems $problems, not truncated" ;; esac
# Its whole frames are written, and the status says that it lacked some.
extract cut.flac cut.dts 3
# One byte changed in the middle of the FLAC file: a frame that flac itself cannot decode. That
# is damage, not a file cut short.
cp rip.flac hit.flac
at=$(($(size rip.flac) / 2))
printf '%b' "\0$(printf %o $(($(od -A n -t u1 -j "$at" -N 1 rip.flac | tr -d ' ') ^ 1)))" |
  dd of=hit.flac bs=1 seek="$at" conv=notrunc status=none
if flac -t -s hit.flac 2>/dev/null; then fail "flac decodes hit.flac without an error"; fi
problems=$(member hit.flac '.problems | join(",")')
case ",$problems," in *,damaged,*) ;; *) fail "hit.flac: problems $problems, not damaged" ;; esac
case ",$problems," in *,truncated,*) fail "hit.flac: damage taken for a file cut short ($problems)" ;; esac
run "$dtscd" check hit.flac </dev/null >hit.txt 2>&1 || true
if grep -q "cut short\|interrupted" hit.txt; then fail "hit.flac: the report says $(cat hit.txt)"; fi
# The silence that libFLAC (and flac -d -F) puts where the frame was is damage, not a pause
# between programmes: one programme, no "short", as many frames as ffprobe finds in the samples.
flac -d -F -s --force -o hit.wav hit.flac 2>/dev/null || true
want=$(ffprobe -v quiet -count_frames -show_entries stream=nb_read_frames -of csv=p=0 hit.wav)
[ "$(member hit.flac .frames)" = "$want" ] ||
  fail "hit.flac: $(member hit.flac .frames) frames, where ffprobe counts $want in its samples"
[ "$(member hit.flac '.programmes | length')" = 1 ] || fail "hit.flac: its damage taken for a pause"
[ "$(member hit.flac .broken_stretches)" = 1 ] || fail "hit.flac: no broken stretch"
extract hit.flac hit.dts 3
if ! out=$(ffmpeg -v error -xerror -i hit.dts -f null - 2>&1) || [ -n "$out" ]; then
  fail "hit.flac: the stream extracted does not decode cleanly: $out"
fi
# An MD5 of zeros is none at all: a note, not a problem.
cp rip.flac nomd5.flac
dd if=/dev/zero of=nomd5.flac bs=1 seek=26 count=16 conv=notrunc status=none
check_json nomd5.flac "flac	14le	$cd_fields	0	"
[ "$(member nomd5.flac .md5)" = missing ] || fail "nomd5.flac: md5 is $(member nomd5.flac .md5)"
run "$dtscd" check nomd5.flac </dev/null 2>&1 | grep -q "^  MD5 signature  *none stored" ||
  fail "nomd5.flac: the report does not say that no MD5 is stored"

# Pipes, which cannot seek: standard input for every kind, the stream to standard output.
# shellcheck disable=SC2002  # a pipe, which a redirected file is not
cat rip.wav | run "$dtscd" check --json - >pipe.json 2>pipe.err || fail "check - of a WAVE file: $(cat pipe.err)"
[ "$(jq -r '.files[0] | [.file, .kind, .form, .frames, .cd_ready] | @tsv' pipe.json)" = "-	wave	14le	$frames	true" ] ||
  fail "check - of a WAVE file reports $(cat pipe.json)"
for input in rip.flac rip.wav stream.dts; do
  # shellcheck disable=SC2002  # a pipe, which a redirected file is not
  cat "$input" | run "$dtscd" extract -o - - >piped.dts 2>pipe.err || fail "extract -o - - of $input: $(cat pipe.err)"
  cmp -s stream.dts piped.dts || fail "cat $input | extract -o - - gave $(size piped.dts) bytes, not the stream"
  grep -q "to standard output" pipe.err || fail "extract -o - of $input said $(cat pipe.err)"
done
[ ! -e ./- ] || fail "extract -o - created a file named -"

# RF64 as ffmpeg writes it (sizes in the ds64 chunk), and the WAVE files that writers leave
# unfinished or out of order.
# shellcheck disable=SC2086
ffmpeg $quiet -f s16le -ar 44100 -ac 2 -i samples.raw -c:a pcm_s16le -rf64 always rf64.wav ||
  fail "ffmpeg could not write an RF64 file"
[ "$(head -c 4 rf64.wav)" = RF64 ] || fail "ffmpeg wrote no RF64 file"
data_bytes=$(size samples.raw)
{
  printf RIFF
  le32 $((4 + 8 + data_bytes + offset - 8 - 12))
  printf WAVEdata
  le32 "$data_bytes"
  cat samples.raw
  dd if=rip.wav bs=1 skip=12 count=$((offset - 8 - 12)) status=none
} >late.wav
cp rip.wav zero.wav
dd if=/dev/zero of=zero.wav bs=1 seek=$((offset - 4)) count=4 conv=notrunc status=none
{
  wave_header $((data_bytes + 100000))
  cat samples.raw
} >past.wav
for file in rf64.wav:RF64:false:"$data_bytes" late.wav:RIFF:true:"$data_bytes" \
  zero.wav:RIFF:false:0 past.wav:RIFF:false:$((data_bytes + 100000)); do
  IFS=: read -r name layout late declared <<EOF
$file
EOF
  header=$(member "$name" '[.wave_layout, .fmt_after_data, .data_size_declared, .data_bytes] | @tsv')
  [ "$header" = "$layout	$late	$declared	$data_bytes" ] || fail "$name: the header read as $header"
  # A file shorter than its data chunk says lacks what it does not hold: status 3.
  expect_extract "$name" "$name" "$([ "$name" = past.wav ] && echo 3 || echo 0)"
done
# It is extracted as far as it goes, with a warning.
status=0
run "$dtscd" extract -f -o past.dts past.wav </dev/null >extract.out 2>&1 || status=$?
[ "$status" = 3 ] || fail "extract past.wav: status $status: $(cat extract.out)"
grep -q "^dtscd: past.wav: warning: the file holds 100000 bytes less than its data chunk declares" extract.out ||
  fail "past.wav: extract does not warn that the file is cut short: $(cat extract.out)"
check_json late.wav "wave	14le	$cd_fields	20	"
check_json zero.wav "wave	14le	$cd_fields	$offset	"
run "$dtscd" check zero.wav </dev/null 2>&1 | grep -q "^  data chunk  *declares 0 bytes: read to the end of the file" ||
  fail "zero.wav: the report does not say that the data was read to the end"

# S/PDIF captures (IEC 61937 bursts, as ffmpeg sends them), raw and as a WAVE or FLAC file's samples,
# of the CD stream and of a 48 kHz 768 kbit/s one: ffprobe's frames, the stream exactly, and the
# CD stream CD-ready once extracted.
encode_stream s48.dts 6 48000 768000 3
for case in stream.dts:44100:true s48.dts:48000:false; do
  IFS=: read -r source rate once <<EOF
$case
EOF
  # shellcheck disable=SC2086
  ffmpeg $quiet -i "$source" -c:a copy -f spdif "$source.spdif" || fail "ffmpeg could not send $source as S/PDIF"
  # shellcheck disable=SC2086
  ffmpeg $quiet -f s16le -ar "$rate" -ac 2 -i "$source.spdif" -c:a pcm_s16le "$source.spdif.wav" ||
    fail "ffmpeg could not write the capture of $source into a WAVE file"
  flac --silent --force -o "$source.spdif.flac" "$source.spdif.wav" 2>flac.err ||
    fail "flac could not encode the capture of $source: $(cat flac.err)"
  probed=$(ffprobe -v error -count_frames -select_streams a:0 -show_entries stream=nb_read_frames -of csv=p=0 "$source")
  for capture in "$source.spdif" "$source.spdif.wav" "$source.spdif.flac"; do
    got=$(member "$capture" '[.form, .frames, .cd_ready_once_extracted] | @tsv')
    [ "$got" = "iec61937	$probed	$once" ] || fail "$capture: check reports $got, where ffprobe reads $probed frames"
    extract "$capture" out.dts
    cmp -s "$source" out.dts || fail "$capture: extract gave $(size out.dts) bytes, not the $(size "$source") of $source"
  done
done
run "$dtscd" check stream.dts.spdif </dev/null 2>&1 | grep -q "^  once extracted: CD-ready" ||
  fail "the CD stream's capture is not said to be CD-ready once extracted"
# A recording started before the bursts came: what stands before the first burst is counted as
# the bytes before the stream, and extract gives the stream alone.
{
  yes 'no burst' | head -c 4001
  cat stream.dts.spdif
} >late.spdif
got=$(member late.spdif '[.form, .bytes_before, .first_frame_offset, (.problems | index("leading_bytes") != null)] | @tsv')
[ "$got" = "iec61937	4001	4001	true" ] || fail "late.spdif: check reports $got, not 4001 bytes before the first burst"
extract late.spdif out.dts
cmp -s stream.dts out.dts || fail "late.spdif: extract did not give the stream alone"

# A stream wrapped by wavwrap with a tag before its first frame: the frames sit inside the 14-bit
# words, found all the same, and extracted exactly. wavwrap keeps whole words only, so the
# stream's last byte, and with it the last frame, is not in the file: that frame is cut short,
# and the file truncated.
for tag in 128 5; do
  { head -c "$tag" /dev/urandom; cat stream.dts; } >tagged.dts
  rm -f tagged.dts.wav
  run "$wavwrap" tagged.dts </dev/null >wrap.out 2>&1 || fail "wavwrap exited with status $?: $(cat wrap.out)"
  head -c $(((frames - 1) * 1792)) stream.dts >expected.dts
  # Its last frame is lost: status 3; and the bytes before it are the tag's, not an offset.
  extract tagged.dts.wav out.dts 3
  cmp -s expected.dts out.dts || fail "$tag-byte tag: extract gave $(size out.dts) bytes, not the $(size expected.dts) of the stream's whole frames"
  check_json tagged.dts.wav "wave	14le	44100	2	512	1792	$((frames - 1))	$(($(data_offset tagged.dts.wav) + (tag * 8 / 14) * 2))	leading_bytes,truncated"
  [ "$(member tagged.dts.wav .lost_samples)" = 0 ] || fail "$tag-byte tag: taken for a rip that lost its start"
done

echo "PASS: FLAC (matching, damaged, without MD5), pipes, RF64, fmt after data, data sizes 0 and past" \
  "the end, S/PDIF captures raw and in WAVE and FLAC files, streams wrapped after a tag"
