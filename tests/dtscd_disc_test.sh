#!/bin/sh
# dtscd on whole discs and damaged rips, against ffmpeg's encoder, ffprobe's frame count and
# ffmpeg's decoder:
#   - an album ripped to one WAVE file (three tracks, each padded to a whole CD sector, 2 s of
#     digital silence between them; all 5.1, and 5.1, 2.0, 5.1) is three programmes at their
#     times, with no broken stretch, and extract gives back the three streams byte for byte;
#   - a rip with zeroed sectors, a zero-filled tail (at its end, or before a pause and more), a
#     dropped sample or three duplicated ones counts the frames that
#     ffprobe counts, its extracted stream decodes without an error, and its broken stretch is
#     reported from where the zeros start (from the frame the sample was lost in, without them);
#   - a frame size damaged by one bit drops that frame alone, and wavwrap's file of what extract
#     gives plays every other frame;
#   - a stream with 4 zero bytes after every frame is one programme of all its frames, extracted
#     without the padding;
#   - a cut WAVE file and a stream cut inside its last frame are truncated;
#   - a sound rip that starts late says its stream is whole.
#
# Usage: dtscd_disc_test.sh <dtscd> <wavwrap> [launcher]
# Exits 77 (skipped) when ffmpeg, ffprobe or jq is absent, unless WAVWRAP_REQUIRE_DECODER=1.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

dtscd=$(absolute "${DTSCD:-$1}")
wavwrap=$(absolute "${WAVWRAP:-$2}")
launcher=${WAVWRAP_TEST_LAUNCHER-${3:-}}
require_tools ffmpeg ffprobe jq
enter_work_dir dtscd-disc

frame=1792 # 16be bytes of a CD-rate frame; 2048 in the 14-bit carriage
# ffprobe says what it cannot decode of a damaged rip; only its count matters here.
probe_frames() { ffprobe -v quiet -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
decodes_cleanly() { # FILE: ffmpeg decodes it without one error
  out=$(ffmpeg -v error -xerror -i "$1" -f null - 2>&1) && [ -z "$out" ]
}
json() { # FILE JQ: a figure of check --json FILE
  run "$dtscd" check --json "$1" </dev/null >check.json 2>/dev/null || true
  jq -r ".files[0] | $2" check.json
}
# The 14le carriage of a 16be stream, as wavwrap writes it: its WAVE file's data.
carriage() { # STREAM OUT
  rm -f "$1.wav"
  run "$wavwrap" "$1" </dev/null >wrap.out 2>&1 || fail "wavwrap $1: $(cat wrap.out)"
  tail -c +$(($(data_offset "$1.wav") + 1)) "$1.wav" >"$2"
}
zeros() { head -c "$1" /dev/zero; }
wave_of() { # DATA OUT
  { wave_header "$(size "$1")"; cat "$1"; } >"$2"
}

# (encode_stream uses i of its own.)
# 1. The album: three tracks of 4.5, 5 and 4.2 s, each padded to a whole sector, 2 s of silence
# before the second and the third.
for layouts in "6 6 6" "6 2 6"; do
  # The three channel counts, one word each.
  # shellcheck disable=SC2086
  set -- $layouts
  : >album
  starts=
  n=1
  for seconds in 4.5 5 4.2; do
    channels=$1
    shift
    rm -f "t$n.dts"
    encode_stream "t$n.dts" "$channels" 44100 1234800 "$seconds"
    carriage "t$n.dts" "t$n.14le"
    if [ "$n" -gt 1 ]; then zeros 352800 >>album; fi
    starts="$starts $(($(size album) / 4))"
    cat "t$n.14le" >>album
    pad=$(((2352 - $(size album) % 2352) % 2352))
    zeros "$pad" >>album
    n=$((n + 1))
  done
  wave_of album album.wav
  [ "$(json album.wav '.programmes | length')" = 3 ] ||
    fail "album ($layouts): $(json album.wav '.programmes | length') programmes, not 3"
  [ "$(json album.wav .broken_stretches)" = 0 ] || fail "album ($layouts): a broken stretch"
  got=$(json album.wav '[.programmes[].start_sample] | map(tostring) | join(" ")')
  [ " $got" = "$starts" ] || fail "album ($layouts): programmes start at samples $got, not$starts"
  for i in 1 2 3; do
    want=$(($(size "t$i.dts") / frame))
    [ "$(json album.wav ".programmes[$((i - 1))].frames")" = "$want" ] ||
      fail "album ($layouts): programme $i is not $want frames"
    ch=$(json album.wav ".programmes[$((i - 1))].channels")
    [ "$ch" = "$(ffprobe -v error -show_entries stream=channels -of csv=p=0 "t$i.dts")" ] ||
      fail "album ($layouts): programme $i has $ch channels"
  done
  rm -f album.wav.0*.dts
  run "$dtscd" extract album.wav </dev/null >extract.out 2>&1 || fail "extract album: $(cat extract.out)"
  for i in 1 2 3; do
    cmp "t$i.dts" "album.wav.0$i.dts" || fail "album ($layouts): track $i not extracted byte for byte"
  done
  # OUT itself is not written when the programmes take OUT.01, OUT.02, ...: a file of that name
  # stays as it is, and is no reason to refuse.
  rm -f out.0*.dts
  printf 'mine' >out.dts
  run "$dtscd" extract -o out.dts album.wav </dev/null >extract.out 2>&1 ||
    fail "extract -o out.dts album beside an out.dts: $(cat extract.out)"
  for i in 1 2 3; do
    cmp "t$i.dts" "out.0$i.dts" || fail "album ($layouts): out.0$i.dts is not track $i"
  done
  [ "$(cat out.dts)" = mine ] || fail "album ($layouts): out.dts was changed"
  run "$dtscd" extract --join -f -o joined.dts album.wav </dev/null >extract.out 2>&1 ||
    fail "extract --join album: $(cat extract.out)"
  cat t1.dts t2.dts t3.dts | cmp - joined.dts || fail "album ($layouts): --join is not the three streams"
done

# 2. Damage in a 10 s rip: ffprobe's frame count, and a stream that decodes without an error.
rm -f s.dts
encode_stream s.dts 6 44100 1234800 10
carriage s.dts s.14le
frames=$(($(size s.dts) / frame))
damage() { # NAME AT [FRAMES]: the rip of FRAMES frames (the stream's), damaged from its data's
  # byte AT as far as can be known, checked
  wave_of "$1" "$1.wav"
  want=$(probe_frames "$1.wav")
  got=$(json "$1.wav" .frames)
  [ "$got" = "$want" ] || fail "$1: $got frames, where ffprobe counts $want"
  [ "$got" -lt "${3:-$frames}" ] || fail "$1: no frame lost"
  at=$(($2 + 44)) # in the file, after wave_of's header
  [ "$(json "$1.wav" .first_broken_offset)" = "$at" ] ||
    fail "$1: the first broken stretch at byte $(json "$1.wav" .first_broken_offset), not $at"
  run "$dtscd" check "$1.wav" </dev/null >check.txt 2>&1 || true
  grep -q "^  broken stretches .*, the first at byte $at (sample $(($2 / 4)), " check.txt ||
    fail "$1: the report does not give the first broken stretch at byte $at: $(cat check.txt)"
  # Its programmes joined (a pause makes two of one stream): status 3, whole frames only.
  rm -f "$1.dts"
  status=0
  run "$dtscd" extract --join -o "$1.dts" "$1.wav" </dev/null >extract.out 2>&1 || status=$?
  [ "$status" = 3 ] || fail "$1: extract exited with status $status, not 3: $(cat extract.out)"
  decodes_cleanly "$1.dts" || fail "$1: the extracted stream does not decode cleanly"
}
# Byte 705644 lies in the carriage's frame 344 (of 2048 bytes each, from byte 704512); the
# zeros run from there over that frame's end.
for sectors in 1 5 50; do
  cp s.14le "zeroed$sectors"
  dd if=/dev/zero of="zeroed$sectors" bs=2352 count="$sectors" seek=705644 oflag=seek_bytes \
    conv=notrunc status=none
  damage "zeroed$sectors" 705644
done
# A zero-filled tail: the last 700 samples read as zeros (a drive that cannot overread the
# lead-out), at the end of the image and before a pause and the stream once more. The frame they
# cut is damaged from the first zero, whatever follows.
first_zero() { # FILE AT: where the run of zero bytes that holds byte AT of FILE starts
  z=$2
  while [ "$z" -gt 0 ] && [ "$(od -A n -t u1 -j $((z - 1)) -N 1 "$1" | tr -d ' ')" = 0 ]; do
    z=$((z - 1))
  done
  echo "$z"
}
tail_at=$(($(size s.14le) - 2800))
cp s.14le tail0
dd if=/dev/zero of=tail0 bs=2800 count=1 seek="$tail_at" oflag=seek_bytes conv=notrunc status=none
damage tail0 "$(first_zero tail0 "$tail_at")"
{ cat tail0; zeros 352800; cat s.14le; } >tail1
damage tail1 "$(first_zero tail0 "$tail_at")" $((2 * frames))
{ head -c 705644 s.14le; tail -c +705649 s.14le; } >dropped
damage dropped $((344 * 2048))
{ head -c 705644 s.14le; tail -c +705633 s.14le | head -c 12; tail -c +705645 s.14le; } >duplicated
damage duplicated $((344 * 2048))

# 3. The lowest bit of frame 100's size: that frame alone is dropped, and the rest plays wrapped.
cp s.dts flipped.dts
byte=$((100 * frame + 7))
old=$(od -A n -t u1 -j "$byte" -N 1 s.dts | tr -d ' ')
printf '%b' "\\0$(printf %o $((old ^ 16)))" |
  dd of=flipped.dts bs=1 seek="$byte" conv=notrunc status=none
[ "$(json flipped.dts .damaged_frames)" -le 1 ] || fail "flipped: more than one damaged frame"
[ "$(json flipped.dts .frames)" = $((frames - 1)) ] || fail "flipped: not $((frames - 1)) frames"
extract flipped.dts flipped.out.dts 3
run "$wavwrap" flipped.out.dts </dev/null >wrap.out 2>&1 || fail "wavwrap: $(cat wrap.out)"
[ "$(probe_frames flipped.out.dts.wav)" = $((frames - 1)) ] ||
  fail "flipped: the wrapped stream plays $(probe_frames flipped.out.dts.wav) frames, not $((frames - 1))"
# The SHORT field of frame 100 hit (deficit samples 30, of a frame in the middle of its
# stream), and, apart, its FTYPE (a termination frame there): ffmpeg refuses that frame, and so
# does dtscd, which drops it as damage.
for hit in short:4 termination:128; do
  name=${hit%:*}
  byte=$((100 * frame + 4))
  old=$(od -A n -t u1 -j "$byte" -N 1 s.dts | tr -d ' ')
  cp s.dts "$name.dts"
  printf '%b' "\\0$(printf %o $((old ^ ${hit#*:})))" |
    dd of="$name.dts" bs=1 seek="$byte" conv=notrunc status=none
  want=$(probe_frames "$name.dts")
  [ "$want" -lt "$frames" ] || fail "$name: ffprobe reads the frame whose header was hit"
  [ "$(json "$name.dts" .frames)" = "$want" ] ||
    fail "$name: $(json "$name.dts" .frames) frames, where ffprobe counts $want"
  [ "$(json "$name.dts" .damaged_frames)" = 1 ] || fail "$name: the frame hit is not damaged"
  extract "$name.dts" "$name.out.dts" 3
  decodes_cleanly "$name.out.dts" || fail "$name: the extracted stream does not decode cleanly"
done

# 4. 4 zero bytes after every frame: one programme, extracted without them.
: >padded.dts
i=0
while [ "$i" -lt "$frames" ]; do
  dd if=s.dts bs="$frame" skip="$i" count=1 status=none
  zeros 4
  i=$((i + 1))
done >padded.dts
[ "$(probe_frames padded.dts)" = "$frames" ] || fail "ffprobe does not read the padded stream"
[ "$(json padded.dts '.programmes | length')" = 1 ] || fail "padded: not one programme"
[ "$(json padded.dts .frames)" = "$frames" ] || fail "padded: not $frames frames"
extract padded.dts padded.out.dts
cmp s.dts padded.out.dts || fail "padded: not extracted without the padding"

# 5. Cut short: a WAVE file whose data chunk declares more than it holds, a stream cut inside its
# last frame.
wave_of s.14le whole.wav
head -c 1000000 whole.wav >cut.wav
json cut.wav '.problems | index("truncated")' | grep -qv null || fail "cut.wav is not truncated"
head -c $(($(size s.dts) - 1000)) s.dts >cut.dts
json cut.dts '.problems | index("truncated")' | grep -qv null || fail "cut.dts is not truncated"

# 6. A sound rip 251 samples late: its verdict says its stream is whole and extract gives it.
{ zeros 1004; cat s.14le; } >late
wave_of late late.wav
run "$dtscd" check late.wav </dev/null >late.txt 2>&1 || true
grep -q "^  the stream in it: whole: 'dtscd extract late.wav' gives it exactly$" late.txt ||
  fail "late.wav: the verdict does not say its stream is whole: $(cat late.txt)"
extract late.wav late.dts
cmp s.dts late.dts || fail "late.wav: not extracted exactly"

echo "PASS: albums of three programmes extracted byte for byte; zeroed sectors, a dropped and" \
  "duplicated samples agree with ffprobe and decode cleanly; a damaged frame size drops one" \
  "frame; a padded stream is one programme; cut files are truncated"
