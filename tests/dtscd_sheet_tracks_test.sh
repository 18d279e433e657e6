#!/bin/sh
# The tracks of cue sheets over rips built here from ffmpeg's streams and wavwrap, each track's
# extract compared byte for byte with the stream it came from: a disc of three streams (a 2 s
# pause between the first two, a change of channels between the last two) ripped at a table of
# read offsets, late and early, with its sheet's pauses and without; tracks without DTS (music,
# silence, data) in the image and in a file of their own; a hidden track in track 1's pregap;
# titles that hold escape sequences.
#
# Usage: dtscd_sheet_tracks_test.sh <dtscd> <wavwrap> [launcher]
# Exits 77 (skipped) when ffmpeg or jq is absent, unless WAVWRAP_REQUIRE_DECODER=1.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

dtscd=$(absolute "${DTSCD:-$1}")
wavwrap=$(absolute "${WAVWRAP:-$2}")
launcher=${WAVWRAP_TEST_LAUNCHER-${3:-}}
require_tools ffmpeg jq
enter_work_dir dtscd-sheet-tracks

frame=1792 # 16be bytes of a CD-rate frame
sector=2352
second=176400
carriage() { # STREAM OUT: the 14le carriage of a 16be stream, padded to a whole sector
  rm -f "$1.wav"
  run "$wavwrap" "$1" </dev/null >wrap.out 2>&1 || fail "wavwrap $1: $(cat wrap.out)"
  tail -c +$(($(data_offset "$1.wav") + 1)) "$1.wav" >"$2"
  bytes=$(size "$2")
  zeros $(((sector - bytes % sector) % sector)) >>"$2"
}
zeros() { head -c "$1" /dev/zero; }
wave_of() { { wave_header "$(size "$1")"; cat "$1"; } >"$2"; }
sectors() { echo $(($(size "$1") / sector)); }
frames() { echo $(($(size "$1") / frame)); }
msf() { printf '%02d:%02d:%02d' $(($1 / 75 / 60)) $(($1 / 75 % 60)) $(($1 % 75)); }
track() { # NUMBER TITLE SECTOR [INDEX00_SECTOR]
  printf '  TRACK %02d AUDIO\n    TITLE "%s"\n' "$1" "$2"
  if [ -n "${4:-}" ]; then printf '    INDEX 00 %s\n' "$(msf "$4")"; fi
  printf '    INDEX 01 %s\n' "$(msf "$3")"
}

# The streams: a and b in stereo, c in 5.1; m is music (no DTS).
encode_stream a.dts 2 44100 1234800 4.5
encode_stream b.dts 2 44100 1234800 5
encode_stream c.dts 6 44100 1234800 4.2
for n in a b c; do carriage "$n.dts" "$n.sec"; done
# shellcheck disable=SC2086  # the options' words
ffmpeg $quiet -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=5" -ac 2 -f s16le m.sec ||
  fail "ffmpeg made no music"

# tracks JSON: each track of `check --json`'s document as track:title:frames:notes, " | " apart.
tracks() {
  jq -r '[.files[] | .programmes[] | "\(.track):\(.title):\(.frames):\(.notes | join(","))"] | join(" | ")' "$1"
}
# extracted SHEET NAME=STREAM...: extract -o DIR writes exactly those files, each the stream.
extracted() {
  sheet=$1
  shift
  rm -rf out && mkdir out
  run "$dtscd" extract -o out "$sheet" </dev/null >extract.out 2>&1 || fail "extract $sheet: $(cat extract.out)"
  want=
  for item in "$@"; do
    cmp "${item#*=}" "out/${item%%=*}" || fail "$sheet: out/${item%%=*} is not ${item#*=}: $(cat extract.out)"
    want="$want${item%%=*}/"
  done
  have=
  for name in out/*; do have="$have${name#out/}/"; done
  [ "$have" = "$want" ] || fail "$sheet: extract wrote $have, not $want"
}

# 1. The disc as burned: 1 s of silence, then a (its track's stream starts after its index), a
# 2 s pause, b, at once c (another layout), and 1 s of silence; ripped `offset` samples late (the
# first samples lost, zeros read past the end) or early (zeros first, the last samples lost).
s2=$(($(sectors a.sec) + 75 + 150))
s3=$((s2 + $(sectors b.sec)))
{ zeros $second; cat a.sec; zeros $((2 * second)); cat b.sec c.sec; zeros $second; } >disc.raw
{
  echo 'FILE "rip.wav" WAVE'
  track 1 A 0
  track 2 B "$s2" $((s2 - 150))
  track 3 C "$s3"
} >eac.cue
{ echo 'FILE "rip.wav" WAVE'; track 1 A 0; track 2 B "$s2"; track 3 C "$s3"; } >bare.cue
total=$(size disc.raw)
album="1:A:$(frames a.dts): | 2:B:$(frames b.dts): | 3:C:$(frames c.dts):"
for offset in -2950 -667 -300 -1 0 200 300 667 2950; do
  if [ "$offset" -ge 0 ]; then
    { tail -c +$((offset * 4 + 1)) disc.raw; zeros $((offset * 4)); } >rip.raw
  else
    { zeros $((-offset * 4)); head -c $((total + offset * 4)) disc.raw; } >rip.raw
  fi
  wave_of rip.raw rip.wav
  for sheet in eac.cue bare.cue; do
    run "$dtscd" check --json "$sheet" </dev/null >check.json 2>check.err || true
    got=$(tracks check.json) || fail "$sheet at $offset: no document: $(cat check.err)"
    # Track 1's stream starts a second after its index, moved by the offset: a note of its own.
    [ "$got" = "$(echo "$album" | sed 's/^1:A:\([0-9]*\):/1:A:\1:off_index/')" ] ||
      fail "$sheet read $offset samples late: the tracks are
  $got
where the streams are
  $album"
    shown=$(jq -r '.files[0].read_offset_samples' check.json)
    want=$offset
    [ "$offset" != 0 ] || want=null
    [ "$shown" = "$want" ] || fail "$sheet read $offset samples late: read_offset_samples is $shown"
    extracted "$sheet" "01 - A.dts=a.dts" "02 - B.dts=b.dts" "03 - C.dts=c.dts"
  done
done
run "$dtscd" check eac.cue </dev/null >check.txt 2>&1 || true # the rip read 2950 samples late
if [ "$(grep -c '^  read offset' check.txt)" != 1 ] ||
  ! grep -q '^  read offset  *the rip reads 2950 samples late: the tracks.* streams start 2950 samples before their indexes$' check.txt; then
  fail "eac.cue: the read offset is not said once: $(cat check.txt)"
fi

# 2. Tracks without DTS. Music between two streams, pauses around it, is a track's note, not a
# broken stretch, even read late (it starts before its index); and a file of its own that holds
# music, silence or data beside the streams' file is no problem: check and extract agree.
m2=$(($(sectors a.sec) + 150))
b3=$((m2 + $(sectors m.sec) + 150))
{ cat a.sec; zeros $((2 * second)); cat m.sec; zeros $((2 * second)); cat b.sec; } >mixed.raw
{ echo 'FILE "mixed.wav" WAVE'; track 1 A 0; track 2 M "$m2" $((m2 - 150)); track 3 B "$b3" $((b3 - 150)); } >mixed.cue
for late in 0 300; do
  { tail -c +$((late * 4 + 1)) mixed.raw; zeros $((late * 4)); } >rip.raw
  wave_of rip.raw mixed.wav
  status=0
  run "$dtscd" check --json mixed.cue </dev/null >check.json 2>check.err || status=$?
  got=$(jq -r '.files[0] | "\(.broken_stretches) \([.programmes[] | .notes | join(",")] | join("/"))"' check.json) ||
    fail "mixed.cue: no document: $(cat check.err)"
  if [ "$late" = 0 ]; then
    [ "$got $status" = "0 /no_stream/ 0" ] || fail "mixed.cue: $got, status $status: $(cat check.json)"
    extracted mixed.cue "01 - A.dts=a.dts" "03 - B.dts=b.dts"
  else # the first frame of a lost, the rest whole; one start alone shows no read offset
    [ "$got" = "0 off_index/no_stream/off_index" ] || fail "mixed.cue read late: $got: $(cat check.json)"
    tail -c +$((frame + 1)) a.dts >a-late.dts
    extracted mixed.cue "01 - A.dts=a-late.dts" "03 - B.dts=b.dts"
  fi
done
wave_of a.sec a.wav
wave_of m.sec m.wav
zeros $((300 * sector)) >quiet.raw
yes 'not a stream' | head -c $((300 * sector)) >data.bin
for kind in data music silence; do
  case $kind in
    data) file='FILE "data.bin" BINARY' type=MODE1/2352 note=data_track ;;
    music) file='FILE "m.wav" WAVE' type=AUDIO note=no_stream ;;
    silence) file='FILE "quiet.raw" BINARY' type=AUDIO note=silence ;;
  esac
  printf 'FILE "a.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n%s\n  TRACK 02 %s\n    INDEX 01 00:00:00\n' \
    "$file" "$type" >own.cue
  status=0
  run "$dtscd" check --json own.cue </dev/null >check.json 2>check.err || status=$?
  got=$(jq -r '[.files[] | "\(.cd_ready):\(.problems | join(",")):\([.programmes[] | .notes | join(",")] | join("/"))"] | join(" ")' check.json) ||
    fail "own.cue ($kind): no document: $(cat check.err)"
  [ "$got $status" = "true:: true::$note 0" ] || fail "own.cue ($kind): $got, status $status"
  extracted own.cue "01.dts=a.dts"
done
# A sheet without a stream in any file has none: both say so.
printf 'FILE "m.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >music.cue
for verb in check extract; do
  status=0
  run "$dtscd" "$verb" music.cue </dev/null >music.out 2>&1 || status=$?
  [ "$status" = 1 ] || fail "$verb music.cue: status $status, not 1: $(cat music.out)"
done

# 3. A hidden track: c in track 1's pregap, before a (and b after a pause), in the image and in
# a file of its own; track 0, its own file and its own channels, no track of the disc.
h1=$(($(sectors c.sec) + 150))
h2=$((h1 + $(sectors a.sec) + 150))
{ cat c.sec; zeros $((2 * second)); cat a.sec; zeros $((2 * second)); cat b.sec; } >hidden.raw
wave_of hidden.raw hidden.wav
{ echo 'TITLE "Album"'; echo 'FILE "hidden.wav" WAVE'; track 1 A "$h1" 0; track 2 B "$h2" $((h2 - 150)); } >hidden.cue
{ cat c.sec; zeros $((2 * second)); } >pregap.raw
{ cat a.sec; zeros $((2 * second)); cat b.sec; } >rest.raw
wave_of pregap.raw pregap.wav
wave_of rest.raw rest.wav
{
  echo 'FILE "pregap.wav" WAVE'
  printf '  TRACK 01 AUDIO\n    TITLE "A"\n    INDEX 00 00:00:00\n'
  echo 'FILE "rest.wav" WAVE'
  printf '    INDEX 01 00:00:00\n'
  track 2 B $(($(sectors a.sec) + 150)) "$(($(sectors a.sec)))"
} >pregap.cue
for sheet in hidden.cue pregap.cue; do
  run "$dtscd" check --json "$sheet" </dev/null >check.json 2>check.err || fail "check $sheet: $(cat check.err)"
  got=$(tracks check.json)
  [ "$got" = "0:null:$(frames c.dts):hidden | 1:A:$(frames a.dts): | 2:B:$(frames b.dts):" ] ||
    fail "$sheet: the tracks are $got"
  [ "$(jq -r '[.files[] | .programmes[] | .channels] | join(" ")' check.json)" = "6 2 2" ] ||
    fail "$sheet: the channels are not those of each stream: $(cat check.json)"
done
extracted hidden.cue "00 - Album.dts=c.dts" "01 - A.dts=a.dts" "02 - B.dts=b.dts"
extracted pregap.cue "00 - pregap.dts=c.dts" "01 - A.dts=a.dts" "02 - B.dts=b.dts"
run "$dtscd" check hidden.cue hidden.cue </dev/null >check.txt 2>&1 || fail "check hidden.cue: $(cat check.txt)"
for line in '^  tracks  *2 tracks of the cue sheet, and a hidden one before track 1$' \
  '^    0  *at 0:00.000 (00:00:00), .* channels 6 (5 and LFE), .*; hidden before track 1, in its pregap$' \
  '^total: 2 of 2 files CD-ready: 4 tracks take '; do
  grep -q "$line" check.txt || fail "hidden.cue: no line $line (track 0, no track of the disc): $(cat check.txt)"
done

# 4. Titles that hold escape sequences (a window's title set and bell, the screen cleared): the
# text shows them escaped, JSON keeps them, and the file names take no control byte.
esc=$(printf '\033')
bel=$(printf '\007')
{
  echo 'FILE "a.wav" WAVE'
  printf '  TRACK 01 AUDIO\n    TITLE "%s]0;owned%s"\n    PERFORMER "%s[2J"\n    INDEX 01 00:00:00\n' "$esc" "$bel" "$esc"
} >escape.cue
run "$dtscd" check escape.cue </dev/null >check.txt 2>&1 || fail "check escape.cue: $(cat check.txt)"
if grep -q "$esc\|$bel" check.txt; then fail "escape.cue: the report holds control bytes"; fi
grep -qF '    1                   "\x1B]0;owned\x07" by \x1B[2J, at 0:00.000' check.txt ||
  fail "escape.cue: the title is not shown escaped: $(cat check.txt)"
run "$dtscd" check --json escape.cue </dev/null >check.json 2>&1 || fail "check --json escape.cue"
[ "$(jq -r '.files[0].programmes[0].title' check.json)" = "$esc]0;owned$bel" ] ||
  fail "escape.cue: the JSON document does not keep the title: $(cat check.json)"
extracted escape.cue "01 - _]0;owned_.dts=a.dts"

echo "PASS: tracks at read offsets from 2950 samples early to 2950 late, across a pause and a" \
  "change of channels, each extract its stream; music, silence and data as notes; a hidden track" \
  "as track 0; titles with escape sequences shown escaped"
