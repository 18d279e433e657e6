#!/bin/sh
# dtscd on rips: a DTS-CD stream made by ffmpeg is laid into WAVE files as a drive and a ripping
# program would leave it — silence before it, its first samples lost, zeros after it up to a
# whole CD sector — in one of the four carriages, rewritten by sox and by flac, and as a FLAC
# file itself. For each:
#   - `dtscd extract` gives back the stream's frames byte for byte from the first whole frame in
#     the rip on;
#   - `dtscd check --json` names the carriage, the first frame's offset and the problems;
#   - in the CD's own carriage (14le), wavunwrap's stream of the same rip is decoded by ffmpeg,
#     and check's off_grid must say exactly when ffmpeg cannot decode it.
#
# Usage: dtscd_rip_test.sh <dtscd> <wavwrap> <wavunwrap> <carriage: 14le, 14be, 16le or 16be>
#                          [launcher]
# DTSCD, WAVWRAP and WAVUNWRAP in the environment name other programs to test. The programs are
# started through WAVWRAP_TEST_LAUNCHER when it is set, else through the launcher argument (the
# emulator of a build for another machine), else directly. Exits 77 (skipped) when ffmpeg, jq,
# sox or flac is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

dtscd=$(absolute "${DTSCD:-$1}")
wavwrap=$(absolute "${WAVWRAP:-$2}")
wavunwrap=$(absolute "${WAVUNWRAP:-$3}")
carriage=$4
launcher=${WAVWRAP_TEST_LAUNCHER-${5:-}}
require_tools ffmpeg jq sox flac
enter_work_dir dtscd-rip

# 3 seconds at the CD's rate: frames of 1792 bytes (16be), 512 samples each.
encode_stream stream.dts 2 44100 1234800 3
frame=1792
length=$(size stream.dts)
frames=$((length / frame))
[ $((frames * frame)) -eq "$length" ] || fail "the stream is not a whole number of $frame-byte frames"

# The stream as the carriage holds it, and the bytes one frame takes there: 14-bit words take
# 16/14 of the 16be bytes. wavwrap's data is the 14le carriage; a byte swap of each word gives
# the big-endian one.
run "$wavwrap" stream.dts </dev/null >wrap.out 2>&1 || fail "wavwrap exited with status $?: $(cat wrap.out)"
tail -c +$(($(data_offset stream.dts.wav) + 1)) stream.dts.wav >14le
case $carriage in
  14le) cp 14le carried ;;
  14be) dd if=14le of=carried conv=swab status=none ;;
  16be) cp stream.dts carried ;;
  16le) dd if=stream.dts of=carried conv=swab status=none ;;
  *) fail "no carriage $carriage" ;;
esac
case $carriage in
  14*) carried_frame=$((frame * 8 / 7)) ;;
  *) carried_frame=$frame ;;
esac
[ "$(size carried)" -eq $((frames * carried_frame)) ] || fail "the $carriage data is $(size carried) bytes"
# The sync word as the form spells it in bytes, so that the carriage is the one named.
sync=$(od -A n -t x1 -N 4 carried | tr -d ' \n')
case $carriage in
  14le) [ "$sync" = ff1f00e8 ] ;;
  14be) [ "$sync" = 1fffe800 ] ;;
  16le) [ "$sync" = fe7f0180 ] ;;
  16be) [ "$sync" = 7ffe8001 ] ;;
esac || fail "the $carriage data starts with $sync"

# In other carriages than the CD's, wavunwrap's output is noise wherever the stream starts, so
# the grid on which it would decode means nothing there.
ignored='[]'
[ "$carriage" = 14le ] || ignored='["off_grid"]'

# A header that a ripping program might write: the format record in 18 bytes, and a LIST chunk
# between it and the data, which a rewrite drops.
extended_header() { # DATA_BYTES
  printf RIFF
  le32 $((4 + 26 + 26 + 8 + $1))
  printf 'WAVEfmt '
  le32 18
  le16 1
  le16 2
  le32 44100
  le32 176400
  le16 4
  le16 16
  le16 0
  printf LIST
  le32 18
  printf INFOISFT
  le32 6
  printf 'dtscd\000'
  printf data
  le32 "$1"
}

# rip NAME SILENCE DROPPED [HEADER]: NAME.wav holds SILENCE samples of silence, then the carriage
# without its first DROPPED samples, then zeros up to a whole sector of 2352 bytes (588 samples),
# after HEADER (wave_header, or extended_header). Sets first_frame (index of the first whole
# frame in the rip) and first_offset (its byte in the data).
rip() {
  {
    head -c $((4 * $2)) /dev/zero
    tail -c +$((4 * $3 + 1)) carried
  } >data
  used=$(size data)
  head -c $(((2352 - used % 2352) % 2352)) /dev/zero >>data
  {
    "${4:-wave_header}" "$(size data)"
    cat data
  } >"$1.wav"
  first_frame=$(((4 * $3 + carried_frame - 1) / carried_frame))
  first_offset=$((first_frame * carried_frame - 4 * $3 + 4 * $2))
  [ "$first_frame" -lt "$frames" ] || fail "rip $1 holds no whole frame"
}

# The PCM of the stream from frame N on, decoded once for each N.
tail_md5() {
  if [ ! -f "tail$1.md5" ]; then
    tail -c +$(($1 * frame + 1)) stream.dts >"tail$1.dts"
    decoded_md5 "tail$1.dts" >"tail$1.md5"
  fi
  cat "tail$1.md5"
}

# verify FILE WHAT: extract gives the stream from the first whole frame on, and check names the
# carriage and where that frame starts in FILE (a WAVE file), or in its samples (a FLAC file).
verify() {
  extract "$1" out.dts
  tail -c +$((first_frame * frame + 1)) stream.dts >expected.dts
  cmp expected.dts out.dts ||
    fail "$2: extract gave $(size out.dts) bytes, not the stream's $(size expected.dts) from frame $first_frame on"
  problems=$({
    echo short # 3 seconds
    [ "$carriage" = 14le ] || echo wave_carriage
    [ "$first_offset" -eq 0 ] || echo offset
    [ "$unwrapped" != undecodable ] || echo off_grid
  } | sort | paste -s -d, -)
  case $1 in
    *.flac) kind=flac base=0 ;;
    *) kind=wave base=$(data_offset "$1") ;;
  esac
  check_json "$1" "$kind	$carriage	44100	2	512	$frame	$((frames - first_frame))	$((base + first_offset))	$problems" "$ignored"
}

# unwrap FILE WHAT: what wavunwrap gives of the CD's carriage, as ffmpeg decodes it: the source's
# PCM from the first whole frame on ($unwrapped is its MD5, and the first frame's sample index
# joins $decodable), or nothing at all ($unwrapped is "undecodable"; the index joins
# $undecodable). Other carriages leave $unwrapped empty.
unwrap() {
  unwrapped=
  [ "$carriage" = 14le ] || return 0
  rm -f "$1.dts"
  run "$wavunwrap" "$1" </dev/null >unwrap.out 2>&1 || fail "$2: wavunwrap exited with status $?: $(cat unwrap.out)"
  unwrapped=$(decoded_md5 "$1.dts")
  if [ "$unwrapped" = "$(tail_md5 "$first_frame")" ]; then
    decodable="$decodable $((first_offset / 4))"
  elif [ "$unwrapped" = undecodable ]; then
    undecodable="$undecodable $((first_offset / 4))"
  else
    fail "$2: wavunwrap's stream decodes to other PCM than the source's"
  fi
}

decodable='' undecodable='' cases=0
for case in silence:0 silence:1 silence:2 silence:3 silence:5 silence:6 silence:7 silence:12 \
  silence:100 silence:587 silence:1000 dropped:1 dropped:2 dropped:7 dropped:300 \
  dropped:$((carried_frame / 4)) dropped:$((carried_frame / 4 + 1)) dropped:1000; do
  amount=${case#*:}
  case $case in
    silence:*) rip rip "$amount" 0 ;;
    dropped:*) rip rip 0 "$amount" ;;
  esac
  unwrap rip.wav "$case"
  verify rip.wav "$case"
  cases=$((cases + 1))
done

# Lossless rewrites keep the samples but write headers of their own: the data moves.
for case in silence:3 dropped:7; do
  amount=${case#*:}
  case $case in
    silence:*) rip rip "$amount" 0 extended_header ;;
    dropped:*) rip rip 0 "$amount" extended_header ;;
  esac
  unwrap rip.wav "$case, extended header"
  verify rip.wav "$case, extended header"
  cases=$((cases + 1))
  sox rip.wav sox.wav 2>sox.err || fail "sox could not rewrite the $case rip: $(cat sox.err)"
  if ! flac --silent --force -o rip.flac rip.wav 2>flac.err ||
    ! flac --silent --force --decode -o flac.wav rip.flac 2>>flac.err; then
    fail "flac could not encode and decode the $case rip: $(cat flac.err)"
  fi
  for rewritten in sox.wav flac.wav; do
    cmp -s -i 0:"$(data_offset "$rewritten")" -n "$(size data)" data "$rewritten" ||
      fail "$rewritten does not hold the samples of the $case rip"
    [ "$(data_offset "$rewritten")" -ne "$(data_offset rip.wav)" ] ||
      fail "$rewritten holds its data where the rip did: the rewrite shows nothing"
    unwrap "$rewritten" "$case, rewritten to $rewritten"
    verify "$rewritten" "$case, rewritten to $rewritten"
    cases=$((cases + 1))
  done
  # The FLAC file itself holds the rip's samples: check says of it what it says of the rip
  # (wavunwrap's verdict on those samples stands from flac.wav), and extract gives the same bytes
  # (where this dtscd reads FLAC at all).
  if [ -z "${flac_read:-}" ]; then
    flac_read=no
    reads_flac rip.flac && flac_read=yes
  fi
  if [ "$flac_read" = yes ]; then
    verify rip.flac "$case, in FLAC"
    cases=$((cases + 1))
  fi
done

echo "PASS: $carriage carriage, $cases rips: extract gives back the stream from the first whole frame," \
  "check names the carriage and the offset"
if [ "$carriage" = 14le ]; then
  sorted() { echo "$1" | tr ' ' '\n' | sed '/^$/d' | sort -n -u | paste -s -d' ' -; }
  echo "wavunwrap's stream decodes with ffmpeg when the first frame starts at sample" \
    "$(sorted "$decodable"); it does not at sample $(sorted "$undecodable")"
fi
