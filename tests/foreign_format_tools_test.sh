#!/bin/sh
# The formats dtscd does not read, as ffmpeg writes them, named by their first bytes, and the
# command given for each doing what it says: for audio (TTA, ALAC and AAC in M4A, Opus, Vorbis
# and FLAC in Ogg, Opus in WebM) a WAVE file whose samples are the source's (exactly, for the
# lossless ones); for a container that may hold a DTS track (Matroska, MPEG-TS, M2TS, MP4) the
# DTS stream put into it, byte for byte. Files dtscd reads (WAVE, FLAC, a DTS stream) are named
# as none.
#
# Usage: foreign_format_tools_test.sh <foreign_format_name> [launcher]
# Exits 77 (skipped) when ffmpeg is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

name_of=$(absolute "$1")
launcher=${WAVWRAP_TEST_LAUNCHER-${2:-}}
require_tools ffmpeg
enter_work_dir foreign-format-tools

# pcm_md5 FILE: the MD5 of the 16-bit samples ffmpeg decodes from FILE.
pcm_md5() {
  # shellcheck disable=SC2086
  ffmpeg $quiet -i "$1" -f s16le -c:a pcm_s16le - | md5sum | cut -d' ' -f1
}

# named FILE NAME DTS: the driver names FILE so; then its command is run, and its output left in
# $output.
named() {
  line=$(run "$name_of" "$1") || fail "foreign_format_name $1 failed"
  case $line in
    "$2|$3|"*) ;;
    *) fail "$1: named '$line', not '$2' (DTS $3)" ;;
  esac
  command=${line#*|*|}
  output=$(printf '%s\n' "$command" | awk '{ print $NF }')
  rm -f "$output"
  # shellcheck disable=SC2086  # the command's own words, as a user would paste it
  sh -c "ffmpeg $quiet ${command#ffmpeg }" </dev/null || fail "$1: '$command' failed"
  [ -s "$output" ] || fail "$1: '$command' wrote nothing"
}

# shellcheck disable=SC2086
ffmpeg $quiet -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -ac 2 \
  -c:a pcm_s16le source.wav || fail "ffmpeg made no WAVE file"
source_md5=$(pcm_md5 source.wav)

# Lossless audio: the WAVE file holds the source's samples.
for entry in "tta|tta|TTA (True Audio)" "m4a|alac|M4A (ALAC or AAC in MP4)" \
  "oga|flac|FLAC in Ogg"; do
  ext=${entry%%|*}
  rest=${entry#*|}
  codec=${rest%%|*}
  # shellcheck disable=SC2086
  ffmpeg $quiet -i source.wav -c:a "$codec" "x.$ext" || fail "ffmpeg could not write $codec"
  named "x.$ext" "${rest#*|}" 0
  [ "$(pcm_md5 "$output")" = "$source_md5" ] || fail "x.$ext: the WAVE file is not the source"
done

# Lossy audio: a WAVE file is all that can be asked (no DTS stream lives through them).
for entry in "aac.m4a|aac|M4A (ALAC or AAC in MP4)" "opus|libopus|Opus (in Ogg)" \
  "ogg|libvorbis|Ogg Vorbis" "webm|libopus|WebM"; do
  file=x.${entry%%|*}
  rest=${entry#*|}
  # shellcheck disable=SC2086
  ffmpeg $quiet -i source.wav -c:a "${rest%%|*}" "$file" || fail "ffmpeg could not write $file"
  named "$file" "${rest#*|}" 0
done

# Containers with a DTS track: the command copies the stream out as it went in.
encode_stream stream.dts 2 44100 1234800 3
for entry in "mkv|-f matroska|Matroska" "ts|-f mpegts|MPEG transport stream" \
  "m2ts|-f mpegts -mpegts_m2ts_mode 1|M2TS (Blu-ray transport stream)" "mp4|-f mp4 -strict -2|MP4"; do
  ext=${entry%%|*}
  rest=${entry#*|}
  # shellcheck disable=SC2086
  ffmpeg $quiet -i stream.dts -c:a copy ${rest%%|*} "film.$ext" || fail "ffmpeg could not write film.$ext"
  named "film.$ext" "${rest#*|}" 1
  cmp "$output" stream.dts || fail "film.$ext: '$command' does not give the DTS stream back"
done

# What dtscd reads itself is no foreign format.
# shellcheck disable=SC2086
ffmpeg $quiet -i source.wav -c:a flac plain.flac || fail "ffmpeg could not write FLAC"
for file in source.wav plain.flac stream.dts; do
  [ "$(run "$name_of" "$file")" = none ] || fail "$file is named as a foreign format"
done
echo "ok: foreign formats named, and their commands do what they say"
