#!/bin/sh
# dtscd on the formats it does not read, as ffmpeg writes them: each is named by its first bytes,
# unscanned, with the ffmpeg command that makes of it a file dtscd reads, in the text report, in
# the JSON document and in the advice of its problem (never "check that it is the right file");
# check exits 1 and extract writes nothing. Then the command is run as the report gives it, and
# what it makes gives back the source stream byte for byte: the rip of a CD stream decoded from
# TTA, ALAC in M4A and FLAC in Ogg, the stream copied out of Matroska, MPEG-TS, M2TS and MP4.
# Lossy audio (Opus, Vorbis, WebM, AAC) is named, the first three as lossy; a Monkey's Audio
# file, for which Debian has no encoder, is named from the header of one written here. A sheet's
# image in such a format is named with the line of the sheet to change.
#
# Usage: dtscd_foreign_test.sh <dtscd> <wavwrap> [launcher]
# Exits 77 (skipped) when ffmpeg, ffprobe or jq is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

dtscd=$(absolute "${DTSCD:-$1}")
wavwrap=$(absolute "${WAVWRAP:-$2}")
launcher=${WAVWRAP_TEST_LAUNCHER-${3:-}}
require_tools ffmpeg ffprobe jq
enter_work_dir dtscd-foreign

# A CD-rate stream, and its rip as the bare samples of wavwrap's WAVE file (ffmpeg is given
# those: of a WAVE file it would decode the stream it finds in its samples).
encode_stream a.dts 2 44100 1234800 4
rm -f a.dts.wav
run "$wavwrap" a.dts </dev/null >wrap.out 2>&1 || fail "wavwrap: $(cat wrap.out)"
tail -c +$(($(data_offset a.dts.wav) + 1)) a.dts.wav >a.raw
frames=$(ffprobe -v quiet -count_frames -show_entries stream=nb_read_frames -of csv=p=0 a.dts)
samples="-f s16le -ar 44100 -ac 2 -i a.raw"

# named FILE NAME DTS: check names FILE's format NAME (DTS: whether it may hold a DTS track),
# with a command, in its JSON object, its text and its advice, exit status 1; extract writes
# nothing and gives the command too. The command is left in $command, its output in $output.
named() {
  status=0
  run "$dtscd" check --json "$1" </dev/null >check.json 2>check.err || status=$?
  [ "$status" = 1 ] || fail "check --json $1 exited with status $status: $(cat check.err)"
  got=$(jq -r '.files[0] | [.kind, .foreign_format.name, .foreign_format.may_hold_dts, (.problems | join(",")), .frames, .cd_ready] | @tsv' check.json)
  [ "$got" = "foreign	$2	$3	no_stream		false" ] || fail "$1: check --json reports '$got'"
  command=$(jq -r '.files[0].foreign_format.command' check.json)
  output=${command##* }
  run "$dtscd" check "$1" </dev/null >check.txt 2>&1 || true
  head -n 1 check.txt | grep -qxF "$1: $2 file, which dtscd does not read" || fail "$1: the report names no format: $(cat check.txt)"
  grep -qF "  - no_stream: its format is $2, which dtscd does not read" check.txt || fail "$1: the advice names no format: $(cat check.txt)"
  grep -qF "($command" check.txt || fail "$1: the advice gives no command: $(cat check.txt)"
  grep -qF ", and check $output." check.txt || fail "$1: the advice says nothing of $output: $(cat check.txt)"
  if grep -q "right file" check.txt; then fail "$1: the advice doubts that it is the right file"; fi
  rm -f "$1.dts"
  status=0
  run "$dtscd" extract "$1" </dev/null >extract.out 2>&1 || status=$?
  [ "$status" = 1 ] || fail "extract $1 exited with status $status: $(cat extract.out)"
  [ ! -e "$1.dts" ] || fail "extract $1 wrote $1.dts"
  grep -qF "($command" extract.out || fail "extract $1 gives no command: $(cat extract.out)"
  grep -qF "; nothing written" extract.out || fail "extract $1 said $(cat extract.out)"
}
# run_command: the command, as a user pastes it (ffmpeg told to be quiet), makes $output.
run_command() {
  rm -f "$output"
  # shellcheck disable=SC2086  # the command's own words
  sh -c "ffmpeg $quiet ${command#ffmpeg }" </dev/null || fail "'$command' failed"
  [ -s "$output" ] || fail "'$command' wrote nothing"
}
# gives_stream FILE: what extract gives of FILE is the source stream, all of ffprobe's frames.
gives_stream() {
  extract "$1" out.dts
  cmp -s a.dts out.dts || fail "$1: extract gave $(size out.dts) bytes, not the $(size a.dts) of the stream"
  [ "$(run "$dtscd" check --json out.dts </dev/null 2>/dev/null | jq -r '.files[0].frames')" = "$frames" ] ||
    fail "$1: its stream is not ffprobe's $frames frames"
}

# Lossless audio of the rip: decoded as the command says, the WAVE file is the rip.
for entry in "rip.tta|-c:a tta|TTA (True Audio)" "rip.m4a|-c:a alac|M4A (ALAC or AAC in MP4)" \
  "rip.oga|-c:a flac|FLAC in Ogg"; do
  IFS='|' read -r file codec name <<EOF
$entry
EOF
  # shellcheck disable=SC2086
  ffmpeg $quiet $samples $codec "$file" || fail "ffmpeg could not write $file"
  named "$file" "$name" false
  [ "$output" = "${file%.*}.wav" ] || fail "$file: the command writes $output"
  run_command
  gives_stream "$output"
done

# Lossy audio: named, and the three that are always lossy said to be.
for entry in "aac.m4a|-c:a aac|M4A (ALAC or AAC in MP4)|" "x.opus|-c:a libopus|Opus (in Ogg)|lossy" \
  "x.ogg|-c:a libvorbis|Ogg Vorbis|lossy" "x.webm|-c:a libopus|WebM|lossy"; do
  IFS='|' read -r file codec name lossy <<EOF
$entry
EOF
  # shellcheck disable=SC2086
  ffmpeg $quiet $samples $codec "$file" || fail "ffmpeg could not write $file"
  named "$file" "$name" false
  if [ -n "$lossy" ]; then
    grep -qF "and lossy: no DTS stream comes through it whole" check.txt || fail "$file is not said to be lossy"
  elif grep -q lossy check.txt; then
    fail "$file is said to be lossy, where it may be ALAC"
  fi
done

# Containers of the stream: the command copies it out as it went in.
for entry in "film.mkv|-f matroska|Matroska" "film.ts|-f mpegts|MPEG transport stream" \
  "film.m2ts|-f mpegts -mpegts_m2ts_mode 1|M2TS (Blu-ray transport stream)" "film.mp4|-f mp4 -strict -2|MP4"; do
  IFS='|' read -r file muxer name <<EOF
$entry
EOF
  # shellcheck disable=SC2086
  ffmpeg $quiet -i a.dts -c:a copy $muxer "$file" || fail "ffmpeg could not write $file"
  named "$file" "$name" true
  [ "$command" = "ffmpeg -i $file -map 0:a:0 -c copy ${file%.*}.dts" ] || fail "$file: the command is '$command'"
  grep -qF "it may hold a DTS track: copy the track out" check.txt || fail "$file: no word of its DTS track"
  run_command
  gives_stream "$output"
done

# Monkey's Audio: the descriptor's first bytes, as Monkey's Audio 3.99 writes them.
{
  printf 'MAC '
  le16 3990
  le16 0
  le32 52
  head -c 200 /dev/urandom
} >rip.ape
named rip.ape "Monkey's Audio (APE)" false
[ "$command" = "ffmpeg -i rip.ape rip.wav" ] || fail "rip.ape: the command is '$command'"

# A sheet whose image is TTA: the image is named, and the sheet's line to change with it.
printf 'TITLE "x"\nFILE "rip.tta" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >tta.cue
status=0
run "$dtscd" check tta.cue </dev/null >sheet.txt 2>&1 || status=$?
[ "$status" = 1 ] || fail "check tta.cue exited with status $status"
grep -qF "(ffmpeg -i rip.tta rip.wav), and name that file in line 2 of tta.cue (its FILE command) in its place." sheet.txt ||
  fail "tta.cue: $(cat sheet.txt)"
status=0
run "$dtscd" extract tta.cue </dev/null >extract.out 2>&1 || status=$?
[ "$status" = 1 ] || fail "extract tta.cue exited with status $status: $(cat extract.out)"
grep -qF "dtscd: rip.tta: its format is TTA (True Audio), which dtscd does not read" extract.out ||
  fail "extract tta.cue said $(cat extract.out)"
[ ! -e "01.dts" ] || fail "extract tta.cue wrote a track"

echo "PASS: TTA, ALAC, FLAC in Ogg, AAC, Opus, Vorbis, WebM, Matroska, MPEG-TS, M2TS, MP4 and APE" \
  "named with their commands, and what the commands make gives back the stream"
