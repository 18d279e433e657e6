#!/bin/sh
# cdrdao's .toc files read as cdrdao itself reads them: for .toc files in the shape `cdrdao
# read-cd` writes (one image, each track's pause before its START, an index inside a track,
# CD-TEXT), `cdrdao show-toc` must accept each, and its START and INDEX positions must be the
# parser's; toc2cue's cue sheet of a .toc with silence must give the same tracks, pauses and
# starts; `cdrdao show-data` must read the samples in the byte order the parser names (raw
# files big-endian, SWAP little-endian).
#
# Usage: toc_tools_test.sh <sheet_layout> [launcher]
# Exits 77 (skipped) when cdrdao, toc2cue or sox is absent, unless WAVWRAP_REQUIRE_DECODER=1 (CI).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/dtscd_test_lib.sh
. "$here/dtscd_test_lib.sh"

layout=$(absolute "$1")
launcher=${WAVWRAP_TEST_LAUNCHER-${2:-}}
require_tools cdrdao toc2cue sox
enter_work_dir toc-tools

# layout_of KIND SHEET: the parser's lines.
layout_of() {
  run "$layout" "$1" "$2" >"$2.layout" 2>"$2.err" || fail "sheet_layout $1 $2: $(cat "$2.err")"
  cat "$2.layout"
}

# 21 s of samples, the first two pairs 1, 2, 3, 4 when read big-endian.
printf '\000\001\000\002\000\003\000\004' >data.bin
head -c $((1575 * 2352 - 8)) /dev/zero >>data.bin

cat >disc.toc <<'EOF'
CD_DA
CD_TEXT {
  LANGUAGE_MAP {
    0 : EN
  }
  LANGUAGE 0 {
    TITLE "Caf\351"
    PERFORMER "Band"
  }
}

// Track 1: a hidden track before its START
TRACK AUDIO
NO COPY
CD_TEXT {
  LANGUAGE 0 {
    TITLE "One"
    PERFORMER "Band"
  }
}
FILE "data.bin" 0 00:06:00
START 00:01:00

TRACK AUDIO
CD_TEXT {
  LANGUAGE 0 {
    TITLE "Two"
    PERFORMER "Band"
  }
}
FILE "data.bin" 00:06:00 00:05:00
START 00:02:00
INDEX 00:01:00

TRACK AUDIO
CD_TEXT {
  LANGUAGE 0 {
    TITLE "Three"
    PERFORMER "Band"
  }
}
FILE "data.bin" 00:11:00 220500
START 00:00:40

TRACK AUDIO
CD_TEXT {
  LANGUAGE 0 {
    TITLE "Four"
    PERFORMER "Band"
  }
}
FILE "data.bin" 705600
EOF

cdrdao show-toc disc.toc >show.out 2>&1 || fail "cdrdao refuses disc.toc: $(cat show.out)"
# cdrdao's positions on the disc, which for one image from its start are the image's frames:
# "T 1 FRAMES" for each START, "T N FRAMES" for each INDEX N.
awk '/^TRACK/ { t = $2 }
     /^ *START / { sub(/.*\(/, ""); sub(/\).*/, ""); print t, 1, $1 + 0 }
     /^ *INDEX / { n = $2; sub(/.*\(/, ""); sub(/\).*/, ""); print t, n, $1 + 0 }' show.out >cdrdao.starts
layout_of toc disc.toc | awk '$1 == "index" && $3 != 0 { print $2, $3, $5 / 2352 }' >ours.starts
[ -s cdrdao.starts ] || fail "no START in cdrdao's words: $(cat show.out)"
diff cdrdao.starts ours.starts >starts.diff ||
  fail "START and INDEX positions differ from cdrdao's (cdrdao <, ours >): $(cat starts.diff)"
grep -qx 'index 1 0 0 0' disc.toc.layout || fail "track 1's hidden track has no INDEX 00"
grep -qx 'track 2 AUDIO 0 0 Two' disc.toc.layout || fail "track 2's title is lost"
grep -qx 'file 0 MOTOROLA data.bin' disc.toc.layout || fail "data.bin is not read big-endian"

# Silence that no file holds, PREGAP and a START inside the silence: toc2cue's sheet gives the
# same tracks, pauses and INDEX 00 and 01 (it drops INDEX 02 and on, and the titles).
cat >gaps.toc <<'EOF'
CD_DA
TRACK AUDIO
FILE "data.bin" 0 00:06:00
START 00:01:00
TRACK AUDIO
FILE "data.bin" 00:06:00 00:05:00
START 00:02:00
TRACK AUDIO
PREGAP 00:02:00
FILE "data.bin" 00:11:00 44100
TRACK AUDIO
SILENCE 00:01:00
FILE "data.bin" 00:12:00
START 00:00:30
EOF
toc2cue gaps.toc gaps.cue >toc2cue.out 2>&1 || fail "toc2cue refuses gaps.toc: $(cat toc2cue.out)"
tracks_of() { awk '$1 == "track" { print $1, $2, $3, $4, $5 } $1 == "index" && $3 < 2'; }
layout_of toc gaps.toc | tracks_of >toc.tracks
layout_of cue gaps.cue | tracks_of >cue.tracks
grep -q 'track 3 AUDIO 0 150' toc.tracks || fail "track 3's PREGAP is lost: $(cat toc.tracks)"
diff cue.tracks toc.tracks >tracks.diff ||
  fail "the .toc's tracks differ from toc2cue's sheet of it (sheet <, .toc >): $(cat tracks.diff)"

# Byte order: cdrdao reads a raw file big-endian, and little-endian with SWAP; the parser names
# the file MOTOROLA or BINARY, whose first pair read that way must be what cdrdao shows.
for swap in "" SWAP; do
  printf 'CD_DA\nTRACK AUDIO\nFILE "data.bin" %s 0\n' "$swap" >order.toc
  shown=$(cdrdao show-data order.toc 2>/dev/null | awk '$1 == "0:" { print $2, $3 }')
  case $(layout_of toc order.toc | awk '$1 == "file" { print $3 }') in
    MOTOROLA) ours="1 2" ;;
    BINARY) ours="256 512" ;;
    *) fail "order.toc (${swap:-no SWAP}): the file is neither MOTOROLA nor BINARY" ;;
  esac
  [ "$shown" = "$ours" ] ||
    fail "${swap:-no SWAP}: cdrdao reads the first samples as '$shown', the parser's order as '$ours'"
done

# A name ending in .wav is a WAVE file to cdrdao, and to the parser.
sox -n -r 44100 -c 2 -b 16 tone.wav synth 5 sine 440 2>/dev/null || fail "sox made no WAVE file"
printf 'CD_DA\nTRACK AUDIO\nFILE "tone.wav" 0\n' >wave.toc
cdrdao show-toc wave.toc >show.out 2>&1 || fail "cdrdao refuses wave.toc: $(cat show.out)"
layout_of toc wave.toc >/dev/null
grep -qx 'file 0 WAVE tone.wav' wave.toc.layout ||
  fail "tone.wav is not a WAVE file to the parser"
echo "ok: .toc files read as cdrdao reads them"
