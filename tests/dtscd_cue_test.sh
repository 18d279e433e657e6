#!/bin/sh
# dtscd on disc images with their cue sheets, against streams from ffmpeg's encoder. One image
# of three tracks (each padded to a whole sector, 2 s of zeros between them) as a WAVE file, a
# FLAC file (flac's) and raw samples of either byte order, one WAVE file a track, and a gapless
# image (one stream across the indexes); then a table of sheets over them, each checked (the
# tracks' numbers, titles, times, frames and notes) and extracted (each output byte for byte the
# stream it came from, nothing else written), an image cut short, and sheets that are refused;
# the same sheets as sheets in a code page, a FLAC image's own sheet (flac, metaflac) and
# cdrdao's .toc (checked by cdrdao, and toc2cue's sheet of it).
#
# Usage: dtscd_cue_test.sh <dtscd> <wavwrap> [launcher]
# Exits 77 (skipped) when ffmpeg or jq is absent, unless WAVWRAP_REQUIRE_DECODER=1; without flac,
# or cdrdao and toc2cue, their parts are left out (with WAVWRAP_REQUIRE_DECODER=1, the latter
# fail the test).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

dtscd=$(absolute "${DTSCD:-$1}")
wavwrap=$(absolute "${WAVWRAP:-$2}")
launcher=${WAVWRAP_TEST_LAUNCHER-${3:-}}
require_tools ffmpeg jq
enter_work_dir dtscd-cue

frame=1792   # 16be bytes of a CD-rate frame
carried=2048 # the same frame in the 14-bit carriage
sector=2352
carriage() { # STREAM OUT: the 14le carriage of a 16be stream, its WAVE file's data
  rm -f "$1.wav"
  run "$wavwrap" "$1" </dev/null >wrap.out 2>&1 || fail "wavwrap $1: $(cat wrap.out)"
  tail -c +$(($(data_offset "$1.wav") + 1)) "$1.wav" >"$2"
}
zeros() { head -c "$1" /dev/zero; }
pad_sector() {
  bytes=$(size "$1")
  zeros $(((sector - bytes % sector) % sector)) >>"$1"
}
wave_of() { { wave_header "$(size "$1")"; cat "$1"; } >"$2"; }
sectors() { echo $(($(size "$1") / sector)); }
msf() { printf '%02d:%02d:%02d' $(($1 / 75 / 60)) $(($1 / 75 % 60)) $(($1 % 75)); }

# The three tracks, and the image: t1, 2 s of zeros, t2, 2 s, t3; s1..s3 their first sectors,
# f1..f3 their frames.
pause=$((2 * 75 * sector))
n=1
for seconds in 4.5 5 4.2; do
  encode_stream "t$n.dts" 2 44100 1234800 "$seconds"
  carriage "t$n.dts" "t$n.sec"
  pad_sector "t$n.sec"
  n=$((n + 1))
done
{ cat t1.sec; zeros "$pause"; cat t2.sec; zeros "$pause"; cat t3.sec; } >album.raw
s1=0
s2=$(($(sectors t1.sec) + 150))
s3=$((s2 + $(sectors t2.sec) + 150))
f1=$(($(size t1.dts) / frame))
f2=$(($(size t2.dts) / frame))
f3=$(($(size t3.dts) / frame))
wave_of album.raw album.wav
dd if=album.raw of=album.bin conv=swab status=none # big-endian samples
# A mixed-mode disc: a data track (10 sectors that are no stream and not silence) and a pause
# before the audio.
{ yes 'not a stream' | head -c $((10 * sector)); zeros "$pause"; cat album.raw; } >data.raw
for n in 1 2 3; do wave_of "t$n.sec" "t$n.wav"; done
# The gapless image: one stream of 14 s, indexes at sectors 340 and 680, inside frames.
encode_stream g.dts 2 44100 1234800 14
carriage g.dts gapless.raw
wave_of gapless.raw gapless.wav
# tools_for WHAT TOOL...: whether the tools for WHAT are here; where CI asks for every one
# (WAVWRAP_REQUIRE_DECODER=1), a missing one fails the test.
tools_for() {
  what=$1
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      [ "${WAVWRAP_REQUIRE_DECODER:-0}" != 1 ] || fail "$tool is not installed, and the tests of $what need it"
      echo "note: $tool is not installed: $what are not tried"
      return 1
    fi
  done
}
flac_ok=0
if command -v flac >/dev/null 2>&1; then
  flac --silent --force -o album.flac album.wav 2>flac.err || fail "flac: $(cat flac.err)"
  if reads_flac album.flac; then flac_ok=1; fi
fi

# The frames of the gapless stream before the cut nearest the index at sector $1: the frame
# that the index falls in goes to the track after it when the index lies in its first half.
cut_frames() {
  at=$(($1 * sector))
  if [ $((at % carried)) -le $((carried / 2)) ]; then echo $((at / carried)); else echo $((at / carried + 1)); fi
}
g1=$(cut_frames 340)
g2=$(($(cut_frames 680) - g1))
g3=$(($(size g.dts) / frame - g1 - g2))
head -c $((g1 * frame)) g.dts >g1.dts
tail -c +$((g1 * frame + 1)) g.dts | head -c $((g2 * frame)) >g2.dts
tail -c +$(((g1 + g2) * frame + 1)) g.dts >g3.dts

# Sheets, written with LF; `crlf` ones are the same with CRLF.
track() { # NUMBER TITLE SECTOR [INDEX00_SECTOR]
  printf '  TRACK %02d AUDIO\n    TITLE "%s"\n    PERFORMER "Band"\n' "$1" "$2"
  if [ -n "${4:-}" ]; then printf '    INDEX 00 %s\n' "$(msf "$4")"; fi
  printf '    INDEX 01 %s\n' "$(msf "$3")"
}
album_tracks() { # the three tracks of the image, pauses as EAC writes them
  track 1 One "$s1"
  track 2 Two "$s2" $((s2 - 150))
  track 3 Three "$s3" $((s3 - 150))
}
{ echo 'TITLE "Album"'; echo 'FILE "album.wav" WAVE'; album_tracks; } >wave.cue
{ echo 'REM COMMENT "flac"'; echo 'FILE "album.flac" WAVE'; album_tracks; } >flac.cue
{ echo 'FILE "album.wav" WAVE'; album_tracks; } >renamed.cue # only its FLAC beside it
sed 's/$/\r/' flac.cue >crlf.cue
utf16=0
if command -v iconv >/dev/null 2>&1; then # a sheet in UTF-16, as some rippers write one
  { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE wave.cue; } >utf16.cue && utf16=1
fi
{ echo 'FILE "album.bin" MOTOROLA'; album_tracks; } >motorola.cue
mkdir cd1 && ln album.wav cd1/album.wav
{ printf '%s\n' 'FILE "cd1\album.wav" WAVE'; album_tracks; } >windows.cue # a sheet written on Windows
{
  echo 'FILE "data.raw" BINARY'
  printf '  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
  track 2 One $((s1 + 160)) 10
  track 3 Two $((s2 + 160)) $((s2 + 10))
  track 4 Three $((s3 + 160)) $((s3 + 10))
} >data.cue
{
  echo 'FILE "t1.wav" WAVE'
  track 1 One 0
  echo 'FILE "t2.wav" WAVE'
  printf '  TRACK 02 AUDIO\n    TITLE "Two"\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n'
  echo 'FILE "t3.wav" WAVE'
  track 3 Three 0
} >files.cue
# Titles that no file system takes as they are, one in a code page's bytes (Windows-1252
# e-acute): a sheet that is no UTF-8 is read in that code page, so the name and the JSON
# document have the character in UTF-8.
latin=$(printf 'caf\351')
cafe=$(printf 'caf\303\251')
{ echo 'FILE "album.wav" WAVE'; track 1 'AC/DC "Live"' "$s1"; track 2 "a:b?$latin" "$s2"; track 3 '..' "$s3"; } >names.cue
# A track in the pause between the first two (silence taken for a track), and the second one's
# index a sector before its stream.
{
  echo 'FILE "album.wav" WAVE'
  track 1 One "$s1"
  track 2 Gap $((s2 - 100))
  track 3 Two $((s2 - 1))
  track 4 Three "$s3"
} >marks.cue
{ echo 'FILE "gapless.wav" WAVE'; track 1 A 0; track 2 B 340; track 3 C 680; } >gapless.cue
# The image cut short in the pause before track 3: track 3 is missing, not a track without DTS.
head -c $((s3 * sector - 1000)) album.raw >cut.raw
{ echo 'FILE "cut.raw" BINARY'; album_tracks; } >cut.cue

# A sheet in Windows-1252 (older EAC's), its image "Café – live.wav" (e9 and 96 in that code
# page), copied to Linux: the image under its name in UTF-8 (as a copy makes it), or under the
# sheet's own bytes (as a copy of the bytes does). Either is the sheet's image, and every name
# written is UTF-8.
{
  printf 'FILE "Caf\351 \226 live.wav" WAVE\n'
  track 1 "$latin" "$s1"
  track 2 Two "$s2" $((s2 - 150))
  track 3 Three "$s3" $((s3 - 150))
} >codepage.cue
# One image named before each track, its indexes from its start: it is read once.
{
  echo 'FILE "album.wav" WAVE'
  track 1 One "$s1"
  echo 'FILE "album.wav" WAVE'
  track 2 Two "$s2" $((s2 - 150))
  echo 'FILE "album.wav" WAVE'
  track 3 Three "$s3" $((s3 - 150))
} >repeated.cue

# sheet_case SHEET TRACKS OUTPUTS: check --json SHEET gives TRACKS, each track as
# track:title:cue_time:frames:notes joined by " | "; extract -o DIR SHEET writes OUTPUTS
# (name=stream, joined by " | ") and nothing else; extract --join writes the streams joined.
sheet_case() {
  run "$dtscd" check --json "$1" </dev/null >case.json 2>case.err || true
  got=$(jq -r '[.files[] | .programmes[] | "\(.track):\(.title):\(.cue_time):\(.frames):\(.notes | join(","))"] | join(" | ")' case.json) ||
    fail "$1: check --json printed no document: $(cat case.err)"
  [ "$got" = "$2" ] || fail "$1: check --json gives the tracks
  $got
where the sheet and the streams say
  $2"
  dir=out.$1
  case $1 in
    *.cue | *.toc) joined_out=${1%.*}.dts ;; # the sheet's name with .dts
    *) joined_out=$1.dts ;;                  # a file that holds its own sheet: FILE.dts
  esac
  rm -rf "$dir" "$joined_out"
  mkdir "$dir"
  run "$dtscd" extract -o "$dir" "$1" </dev/null >extract.out 2>&1 || fail "extract $1: $(cat extract.out)"
  want=
  joined=
  rest=$3
  while [ -n "$rest" ]; do
    item=${rest%% | *}
    [ "$item" = "$rest" ] && rest= || rest=${rest#* | }
    cmp "${item#*=}" "$dir/${item%%=*}" || fail "$1: $dir/${item%%=*} is not ${item#*=}"
    want="$want${item%%=*}/"
    joined="$joined ${item#*=}"
  done
  have=
  for name in "$dir"/*; do have="$have${name#"$dir"/}/"; done
  [ "$have" = "$want" ] || fail "$1: extract wrote $have, not $want"
  run "$dtscd" extract --join "$1" </dev/null >extract.out 2>&1 || fail "extract --join $1: $(cat extract.out)"
  # shellcheck disable=SC2086  # the names, one word each
  cat $joined | cmp - "$joined_out" || fail "$1: --join is not the streams joined"
}

t1="01 - One.dts=t1.dts"
t2="02 - Two.dts=t2.dts"
t3="03 - Three.dts=t3.dts"
album="1:One:00:00:00:$f1: | 2:Two:$(msf "$s2"):$f2: | 3:Three:$(msf "$s3"):$f3:"
untitled="1:null:00:00:00:$f1: | 2:null:$(msf "$s2"):$f2: | 3:null:$(msf "$s3"):$f3:"
sheet_case wave.cue "$album" "$t1 | $t2 | $t3"
cat t1.dts t2.dts t3.dts >all.dts
run "$dtscd" extract -o - wave.cue </dev/null 2>extract.out | cmp - all.dts ||
  fail "extract -o - wave.cue is not the three streams: $(cat extract.out)"
sheet_case motorola.cue "$album" "$t1 | $t2 | $t3"
if [ "$utf16" = 1 ]; then sheet_case utf16.cue "$album" "$t1 | $t2 | $t3"; fi
sheet_case windows.cue "$album" "$t1 | $t2 | $t3"
sheet_case data.cue \
  "1:null:00:00:00:0:data_track | 2:One:$(msf $((s1 + 160))):$f1: | 3:Two:$(msf $((s2 + 160))):$f2: | 4:Three:$(msf $((s3 + 160))):$f3:" \
  "02 - One.dts=t1.dts | 03 - Two.dts=t2.dts | 04 - Three.dts=t3.dts"
sheet_case files.cue "1:One:00:00:00:$f1: | 2:Two:00:00:00:$f2: | 3:Three:00:00:00:$f3:" "$t1 | $t2 | $t3"
sheet_case names.cue \
  "1:AC/DC \"Live\":00:00:00:$f1: | 2:a:b?café:$(msf "$s2"):$f2: | 3:..:$(msf "$s3"):$f3:" \
  "01 - AC_DC _Live_.dts=t1.dts | 02 - a_b_$cafe.dts=t2.dts | 03.dts=t3.dts"
sheet_case marks.cue \
  "1:One:00:00:00:$f1: | 2:Gap:$(msf $((s2 - 100))):0:silence | 3:Two:$(msf $((s2 - 1))):$f2:off_index | 4:Three:$(msf "$s3"):$f3:" \
  "$t1 | 03 - Two.dts=t2.dts | 04 - Three.dts=t3.dts"
[ "$(jq '.files[0].programmes[2].after_index_samples' case.json)" = 588 ] ||
  fail "marks.cue: track 3 does not start 588 samples after its index: $(cat case.json)"
[ "$(jq '.files[0].programmes[2].start_sample' case.json)" = $((s2 * 588)) ] ||
  fail "marks.cue: track 3 does not start at sample $((s2 * 588)) of the image: $(cat case.json)"
sheet_case cut.cue "1:One:00:00:00:$f1: | 2:Two:$(msf "$s2"):$f2: | 3:Three:$(msf "$s3"):0:past_end" "$t1 | $t2"
sheet_case gapless.cue "1:A:00:00:00:$g1: | 2:B:$(msf 340):$g2:gapless | 3:C:$(msf 680):$g3:gapless" \
  "01 - A.dts=g1.dts | 02 - B.dts=g2.dts | 03 - C.dts=g3.dts"
sheet_case repeated.cue "$album" "$t1 | $t2 | $t3"
[ "$(jq '.files | length' case.json)" = 1 ] ||
  fail "repeated.cue: album.wav is read $(jq '.files | length' case.json) times, not once"
codepage_album="1:$cafe:00:00:00:$f1: | 2:Two:$(msf "$s2"):$f2: | 3:Three:$(msf "$s3"):$f3:"
for found in utf8 bytes; do
  if [ "$found" = utf8 ]; then image=$(printf 'Caf\303\251 \342\200\223 live.wav'); else image=$(printf 'Caf\351 \226 live.wav'); fi
  ln album.wav "$image"
  sheet_case codepage.cue "$codepage_album" "01 - $cafe.dts=t1.dts | $t2 | $t3"
  run "$dtscd" check codepage.cue </dev/null >case.txt 2>&1 || fail "check codepage.cue: $(cat case.txt)"
  line=$(grep '^  cue sheet ' case.txt)
  case $found in
    utf8) want='  cue sheet             codepage.cue, line 1: FILE "Café – live.wav"' ;;
    *) want='  cue sheet             codepage.cue, line 1: FILE "Café – live.wav", found under the bytes the sheet holds for it in its code page (Windows-1252)' ;;
  esac
  [ "$line" = "$want" ] || fail "codepage.cue over '$image' says
  $line
where it should say
  $want"
  rm "$image"
done
# The stream the gapless image holds, given back by the tracks joined.
cat g1.dts g2.dts g3.dts | cmp - g.dts || fail "gapless: the three cuts are not the stream"
if [ "$flac_ok" = 1 ]; then
  sheet_case flac.cue "$album" "$t1 | $t2 | $t3"
  sheet_case crlf.cue "$album" "$t1 | $t2 | $t3"
  rm -f album.wav.moved
  mv album.wav album.wav.moved
  sheet_case renamed.cue "$album" "$t1 | $t2 | $t3"
  [ "$(jq -r '.files[0] | "\(.file) \(.cue_file) \(.cue_line)"' case.json)" = "album.flac album.wav 1" ] ||
    fail "renamed.cue: not read from album.flac for album.wav: $(cat case.json)"
  run "$dtscd" check renamed.cue </dev/null >case.txt 2>&1 || true
  grep -q '^  cue sheet  *renamed.cue, line 1: FILE "album.wav", not there: this file read in its place$' case.txt ||
    fail "renamed.cue: the report does not say which file was read: $(cat case.txt)"
  mv album.wav.moved album.wav
  # A FLAC image's own sheet, its CUESHEET block (flac --cuesheet: no titles) or its CUESHEET
  # tag (a sheet's text, as foobar2000 keeps it), is read as its sheet; a sheet beside it wins.
  flac --silent --force --cuesheet=wave.cue -o block.flac album.wav 2>flac.err || fail "flac --cuesheet: $(cat flac.err)"
  sheet_case block.flac "$untitled" "01.dts=t1.dts | 02.dts=t2.dts | 03.dts=t3.dts"
  [ "$(jq -r '.files[0].own_sheet' case.json)" = flac_block ] || fail "block.flac: own_sheet is not its block: $(cat case.json)"
  cp block.flac tag.flac
  metaflac --remove --block-type=CUESHEET tag.flac
  metaflac --set-tag-from-file=CUESHEET=wave.cue tag.flac || fail "metaflac could not set the tag"
  sheet_case tag.flac "$album" "$t1 | $t2 | $t3"
  run "$dtscd" check tag.flac </dev/null >case.txt 2>&1 || fail "check tag.flac: $(cat case.txt)"
  grep -qx '  cue sheet             its CUESHEET tag' case.txt || fail "tag.flac: the report does not say its tag was read: $(cat case.txt)"
  { echo 'FILE "block.flac" WAVE'; track 1 All 0; } >beside.cue
  sheet_case beside.cue "1:All:00:00:00:$((f1 + f2 + f3)):" "01 - All.dts=all.dts"
  run "$dtscd" check beside.cue </dev/null >case.txt 2>&1 || true
  grep -qx '  cue sheet             beside.cue, line 1: FILE "block.flac"; its CUESHEET block not read: the sheet beside it wins' case.txt ||
    fail "beside.cue: the report does not say which sheet was read: $(cat case.txt)"
fi
# cdrdao's .toc, as `cdrdao read-cd` leaves it beside its image: raw samples big-endian (or
# little-endian with SWAP), a WAVE file read as one, each track's pause before its START, the
# titles in CD_TEXT; cdrdao itself must take each. toc2cue's sheet of it says BINARY over the
# big-endian samples: read right, and the report asks for MOTOROLA.
if tools_for ".toc files" cdrdao toc2cue; then
  toc_track() { # TITLE FILE-STATEMENT [START]
    printf 'TRACK AUDIO\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE "%s"\n    PERFORMER "Band"\n  }\n}\n%s\n' "$1" "$2"
    if [ -n "${3:-}" ]; then echo "$3"; fi
  }
  toc_of() { # IMAGE [SWAP]
    printf 'CD_DA\nCD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n  LANGUAGE 0 {\n    TITLE "Album"\n  }\n}\n'
    toc_track One "FILE \"$1\" ${2:+$2 }00:00:00 $(msf $((s2 - 150)))"
    toc_track Two "FILE \"$1\" ${2:+$2 }$(msf $((s2 - 150))) $(msf $((s3 - s2)))" "START 00:02:00"
    toc_track Three "FILE \"$1\" ${2:+$2 }$(msf $((s3 - 150)))" "START 00:02:00"
  }
  toc_of album.bin >album.toc
  toc_of album.raw SWAP >swap.toc
  toc_of album.wav >wave.toc
  for toc in album.toc swap.toc wave.toc; do
    cdrdao show-toc "$toc" >show.out 2>&1 || fail "cdrdao refuses $toc: $(cat show.out)"
    sheet_case "$toc" "$album" "$t1 | $t2 | $t3"
  done
  toc2cue album.toc toc2cue.cue >toc2cue.out 2>&1 || fail "toc2cue: $(cat toc2cue.out)"
  grep -q '^FILE "album.bin" BINARY' toc2cue.cue || fail "toc2cue no longer writes BINARY: $(cat toc2cue.cue)"
  sheet_case toc2cue.cue "$untitled" "01.dts=t1.dts | 02.dts=t2.dts | 03.dts=t3.dts"
  run "$dtscd" check toc2cue.cue </dev/null >case.txt 2>&1 || true
  grep -q "^  - wave_carriage: the samples are big-endian, where the sheet says BINARY (little-endian) .*make the sheet's FILE line say MOTOROLA, and each track plays as it is.$" case.txt ||
    fail "toc2cue.cue: the report does not ask for MOTOROLA: $(cat case.txt)"
fi

# The report of a sheet: its tracks as lines, with the times from the sheet.
run "$dtscd" check wave.cue </dev/null >case.txt 2>&1 || fail "check wave.cue: $(cat case.txt)"
grep -q "^    2  *\"Two\" by Band, at 0:06.[0-9]* ($(msf "$s2")), " case.txt ||
  fail "wave.cue: no line for track 2 in $(cat case.txt)"
# The album line counts each image's tracks (files.cue: three images of one track each).
run "$dtscd" check wave.cue files.cue </dev/null >case.txt 2>&1 || fail "check wave.cue files.cue: $(cat case.txt)"
grep -q "^total: 4 of 4 files CD-ready: 6 tracks take " case.txt || fail "no album line of 6 tracks: $(cat case.txt)"
grep -q "^  verdict: CD-ready: burned with its cue sheet, each track plays from a CD as it is.$" case.txt ||
  fail "wave.cue: no verdict for a sheet: $(cat case.txt)"

# refused SHEET MESSAGE: check and extract exit with status 1 and say MESSAGE; nothing written.
refused() {
  rm -rf out && mkdir out
  for verb in "check" "extract -o out"; do
    status=0
    # shellcheck disable=SC2086  # the verb and its option
    run "$dtscd" $verb "$1" </dev/null >refused.out 2>refused.err || status=$?
    [ "$status" = 1 ] || fail "$verb $1: exit status $status, not 1"
    grep -qF "dtscd: $1: $2" refused.err || fail "$verb $1: does not say '$2': $(cat refused.err)"
    [ -z "$(ls out)" ] || fail "$verb $1: wrote $(ls out)"
  done
}
# -o names a directory that is not there: said so, and nothing made.
status=0
run "$dtscd" extract -o nodir wave.cue </dev/null >nodir.out 2>&1 || status=$?
[ "$status" = 1 ] || fail "extract -o nodir: exit status $status, not 1"
grep -q "^dtscd: nodir: no such directory: " nodir.out || fail "extract -o nodir: $(cat nodir.out)"
[ ! -e nodir ] || fail "extract -o nodir made nodir"
{ echo 'FILE "gone.wav" WAVE'; track 1 One 0; } >missing.cue
refused missing.cue 'line 1: FILE "gone.wav" not found: no gone.wav'
printf 'FILE "album.wav" WAVE\r\n  INDEX 01 00:00:00\r\n' >bad.cue
refused bad.cue 'line 2: INDEX before any TRACK'

echo "PASS: cue sheets over WAVE, FLAC, MOTOROLA and BINARY images, several files, PREGAP, CRLF," \
  "titles made names, silence and an off index noted, a data track without a file, a gapless" \
  "image cut at the frames nearest its indexes; a missing image and a bad line refused; a" \
  "code page's names, one image of several FILE lines, a FLAC image's own sheet, cdrdao's .toc"
