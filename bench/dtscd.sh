#!/usr/bin/env bash
# Times dtscd end to end against the tools that touch the same bytes once: `dtscd check`
# against `cat FILE > /dev/null` reading the file, `dtscd extract` against `dd bs=1M` copying
# it, `dtscd check` of a FLAC rip against `flac -d -s -c FILE > /dev/null` decoding it (the
# floor there: the samples must be decoded to be looked at), and of a WavPack rip against
# `wvunpack -q -y FILE -o /dev/null` (which checks each block's CRC, not the MD5 that dtscd sums);
# and of an AIFF rip (sox's) against `cat`. The input looks real: a CD-rate
# stream from ffmpeg's DTS encoder (10 seconds of it, repeated to the size asked), as a stream
# file and as the WAVE file that wavwrap makes of it, and an album image of three programmes (a
# whole-disc rip, about the same size), on a memory-backed file system, so that the figures show
# the program and not a disk. Runs alternate (program, reference, program, reference, ...) so
# that a change in the machine's load touches both sides; each ratio is the median of the
# per-pair ratios. Then bench/dtscd_library.sh times the same against a library of 1000 files of
# 1 MiB and files of 16 MiB, with the same number of runs (WAVWRAP_BENCH_LIBRARY=0 leaves it out),
# and bench/dtscd_streams.sh through pipes, on S/PDIF captures and on FLAC against `flac -t`, at
# the same size (WAVWRAP_BENCH_STREAMS=0 leaves it out).
#
#   bench/dtscd.sh [MiB] [runs] [bin dir] [work dir]
#   defaults:        512    9   build/release/bin  /dev/shm
#
# Prints the median times, the ratios, and the peak resident memory of each dtscd run (GNU time's
# %M, the largest over all runs). Not a test: it never fails on a slow result.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

mib=${1:-512}
runs=${2:-9}
bin=$(cd "${3:-build/release/bin}" && pwd)
base=$(cd "${4:-/dev/shm}" && pwd)  # absolute: the library run below starts elsewhere
here=$(cd "$(dirname "$0")" && pwd)

for tool in "$bin/dtscd" "$bin/wavwrap" ffmpeg flac wavpack wvunpack sox /usr/bin/time dd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d "$base/dtscd-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Whole frames of 1792 bytes, repeated: a valid stream of any length, frame after frame. Every
# file is written in 1 MiB blocks, as the programs write theirs: how a file was written changes
# how fast a memory-backed file system reads it back.
ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 \
  -ac 2 -c:a dca -strict -2 -b:a 1234800 piece.dts
piece=$(stat -c %s piece.dts)
count=$(((mib * 1024 * 1024 + piece - 1) / piece))
for ((i = 0; i < count; i++)); do echo piece.dts; done | xargs cat |
  dd of=s.dts bs=1M iflag=fullblock status=none
# A third of it, for the album's tracks.
for ((i = 0; i < (count + 2) / 3; i++)); do echo piece.dts; done | xargs cat |
  dd of=t.dts bs=1M iflag=fullblock status=none
rm piece.dts
"$bin/wavwrap" s.dts >/dev/null
mv s.dts.wav s.wav
"$bin/wavwrap" t.dts >/dev/null

# The 44 bytes of a canonical WAVE header of CD audio whose data holds $1 bytes.
le32() { printf '%08x' "$1" | sed 's/\(..\)\(..\)\(..\)\(..\)/\\x\4\\x\3\\x\2\\x\1/'; }
wave_header() {
  printf '%b' "RIFF$(le32 $((36 + $1)))WAVEfmt \x10\0\0\0\x01\0\x02\0$(le32 44100)$(le32 176400)\x04\0\x10\0data$(le32 "$1")"
}

# A rip as a drive leaves it: 667 samples of silence before the stream (a read offset, off the
# grid where wavunwrap's output would decode), zeros after it to a whole sector of 2352 bytes.
data=$(($(stat -c %s s.wav) - 46 + 4 * 667))
pad=$(((2352 - data % 2352) % 2352))
data=$((data + pad))
{
  wave_header "$data"
  head -c $((4 * 667)) /dev/zero
  tail -c +47 s.wav
  head -c "$pad" /dev/zero
} | dd of=rip.wav bs=1M iflag=fullblock status=none
# The same rip as flac keeps it, at its default compression, and as wavpack does, at its default
# mode with the MD5 signature that dtscd checks (-m).
flac --silent --force -o rip.flac rip.wav
wavpack -q -m -y rip.wav -o rip.wv
# And as a Mac's ripper keeps it: AIFF, its samples big-endian.
sox rip.wav rip.aiff

# An album image, a whole disc ripped to one file: three tracks (the same stream each time, a
# third of the size asked), each padded to a whole sector, 2 s of digital silence before the
# second and the third.
track=$(($(stat -c %s t.dts.wav) - 46))
pad=$(((2352 - track % 2352) % 2352))
{
  wave_header $((3 * (track + pad) + 2 * 352800))
  for i in 1 2 3; do
    if [ "$i" -gt 1 ]; then head -c 352800 /dev/zero; fi
    tail -c +47 t.dts.wav
    head -c "$pad" /dev/zero
  done
} | dd of=album.wav bs=1M iflag=fullblock status=none
rm t.dts.wav

# One untimed round first: it checks what check says of each input and that extract gives the
# stream back, and warms the page cache and the binaries.
for f in s.dts s.wav rip.wav rip.flac rip.wv rip.aiff; do
  status=0
  "$bin/dtscd" check "$f" >check.out || status=$?
  # The rips start off the stream's grid (offset, off_grid): a problem, status 1.
  case $f:$status in
    rip.*:1 | *:0) ;;
    *) echo "dtscd check $f exited with status $status:" >&2; cat check.out >&2; exit 1 ;;
  esac
  rm -f out.dts
  "$bin/dtscd" extract -o out.dts "$f" 2>/dev/null
  cmp s.dts out.dts || { echo "dtscd extract $f did not give the stream back" >&2; exit 1; }
done
"$bin/dtscd" check album.wav >check.out ||
  { echo "dtscd check album.wav exited with status $?:" >&2; cat check.out >&2; exit 1; }
grep -q '^  programmes            3, between pauses of silence$' check.out ||
  { echo "dtscd check album.wav does not find three programmes:" >&2; cat check.out >&2; exit 1; }
rm -f out.dts out.0*.dts
"$bin/dtscd" extract -o out.dts album.wav 2>check.out ||
  { echo "dtscd extract album.wav failed:" >&2; cat check.out >&2; exit 1; }
for i in 1 2 3; do
  cmp t.dts "out.0$i.dts" || { echo "dtscd extract album.wav: track $i is not the stream" >&2; exit 1; }
done

for ((i = 1; i <= runs; i++)); do
  echo -n "run $i:"
  for f in s.wav rip.wav s.dts album.wav; do
    record_rss "check $f" "$bin/dtscd" check "$f"
    record_rss "cat $f" cat "$f"  # timed sends its output to /dev/null
    rm -f out.dts out.0*.dts
    record_rss "extract $f" "$bin/dtscd" extract -o out.dts "$f"
    rm -f copy
    record_rss "dd $f" dd if="$f" of=copy bs=1M status=none
  done
  record_rss "check rip.flac" "$bin/dtscd" check rip.flac
  record_rss "flac rip.flac" flac -d -s -c rip.flac
  record_rss "check rip.wv" "$bin/dtscd" check rip.wv
  record_rss "wvunpack rip.wv" wvunpack -q -y rip.wv -o /dev/null
  record_rss "check rip.aiff" "$bin/dtscd" check rip.aiff
  record_rss "cat rip.aiff" cat rip.aiff
  echo
done

# program key, reference key
report() {
  printf '%-17s median %.3f s, %-9s median %.3f s, median ratio %s, peak RSS %.1f MiB\n' "$1" \
    "$(printf '%s' "${times[$1]}" | median)" "${2%% *}" "$(printf '%s' "${times[$2]}" | median)" \
    "$(ratios "${times[$1]}" "${times[$2]}")" "$(awk -v k="${rss[$1]}" 'BEGIN { print k / 1024 }')"
}

echo "$mib MiB stream ($(stat -c %s s.wav) bytes as WAVE, $(stat -c %s album.wav) as the album)," \
  "$runs runs, $(lscpu | sed -n 's/^Model name: *//p')"
for f in s.wav rip.wav s.dts album.wav; do report "check $f" "cat $f"; done
report "check rip.flac" "flac rip.flac"
report "check rip.wv" "wvunpack rip.wv"
report "check rip.aiff" "cat rip.aiff"
for f in s.wav rip.wav s.dts album.wav; do report "extract $f" "dd $f"; done

cd / && rm -rf "$work"  # the large files are not needed beside the next ones
if [ "${WAVWRAP_BENCH_LIBRARY:-1}" != 0 ]; then
  echo
  bash "$here/dtscd_library.sh" 1000 "$runs" "$bin" "$base"
fi
if [ "${WAVWRAP_BENCH_STREAMS:-1}" != 0 ]; then
  echo
  bash "$here/dtscd_streams.sh" "$mib" "$runs" "$bin" "$base"
fi
