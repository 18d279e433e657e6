#!/usr/bin/env bash
# Times dtscd where its floor is not a file read once: through pipes, on S/PDIF captures, and on
# a FLAC file whose MD5 it checks. Against what moves the same bytes there:
# - `cat FILE | dtscd check -` and `dtscd extract -o - FILE | cat` against `cat FILE | cat` (the
#   same bytes through one pipe, at the system's default pipe size);
# - `dtscd check` of a capture (`ffmpeg -f spdif`, raw and as a WAVE file's samples) against
#   `cat FILE > /dev/null`, and `dtscd extract` of it against `dd bs=1M` copying it;
# - `dtscd check` of a FLAC file of wavwrap's WAVE file against `flac -t`, which decodes it and
#   checks its MD5 signature as dtscd does.
# The input is a CD-rate stream from ffmpeg's DTS encoder (10 seconds of it, repeated to the size
# asked), on a memory-backed file system. Runs alternate (program, reference, ...) so that a
# change in the machine's load touches both sides; each ratio is the median of the per-pair
# ratios. bench/dtscd.sh runs this after its own figures.
#
#   bench/dtscd_streams.sh [MiB] [runs] [bin dir] [work dir]
#   defaults:                512    9   build/release/bin  /dev/shm
#
# Prints the median times and the ratios. Not a test: it never fails on a slow result.
#
# The cats before a pipe are what is measured: they make standard input a pipe, not the file.
# shellcheck disable=SC2002
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

mib=${1:-512}
runs=${2:-9}
bin=$(cd "${3:-build/release/bin}" && pwd)
base=$(cd "${4:-/dev/shm}" && pwd)

for tool in "$bin/dtscd" "$bin/wavwrap" ffmpeg flac dd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d "$base/dtscd-streams.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

quiet="-hide_banner -nostdin -loglevel error"
# shellcheck disable=SC2086
ffmpeg $quiet -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 \
  -ac 2 -c:a dca -strict -2 -b:a 1234800 piece.dts
piece=$(stat -c %s piece.dts)
count=$(((mib * 1024 * 1024 + piece - 1) / piece))
for ((i = 0; i < count; i++)); do echo piece.dts; done | xargs cat |
  dd of=s.dts bs=1M iflag=fullblock status=none
rm piece.dts
"$bin/wavwrap" s.dts >/dev/null
mv s.dts.wav s.wav
# The capture as ffmpeg sends it (little-endian words, a burst every 2048 bytes), and as a sound
# card records it.
# shellcheck disable=SC2086
ffmpeg $quiet -f dts -i s.dts -c:a copy -f spdif - | dd of=s.spdif bs=1M iflag=fullblock status=none
# shellcheck disable=SC2086
ffmpeg $quiet -f s16le -ar 44100 -ac 2 -i s.spdif -c:a pcm_s16le -f wav - |
  dd of=capture.wav bs=1M iflag=fullblock status=none
flac --silent --force -o s.flac s.wav

# One untimed round first: what check says of each input, that extract gives the stream back,
# and that the FLAC file's MD5 is checked; it warms the page cache and the binaries.
for f in s.spdif capture.wav s.flac; do
  "$bin/dtscd" check "$f" >check.out 2>&1 || true  # a capture is not CD-ready: status 1
  grep -q '^  frames  *[1-9]' check.out || { echo "dtscd check $f finds no frames:" >&2; cat check.out >&2; exit 1; }
  rm -f out.dts
  "$bin/dtscd" extract -o out.dts "$f" 2>/dev/null
  cmp s.dts out.dts || { echo "dtscd extract $f did not give the stream back" >&2; exit 1; }
done
"$bin/dtscd" check s.flac >check.out
grep -q '^  MD5 signature         matches the samples$' check.out ||
  { echo "dtscd check s.flac does not check the MD5:" >&2; cat check.out >&2; exit 1; }
"$bin/dtscd" extract -o - s.wav | cmp - s.dts || { echo "dtscd extract -o - s.wav is not the stream" >&2; exit 1; }
cat s.wav | "$bin/dtscd" check - >check.out || { echo "cat s.wav | dtscd check - failed:" >&2; cat check.out >&2; exit 1; }

# The pipelines, as functions, so that both sides of a pair are started the same way.
check_from_pipe() { cat s.wav | "$bin/dtscd" check -; }
extract_to_pipe() { "$bin/dtscd" extract -o - s.wav | cat; }
cat_through_pipe() { cat s.wav | cat; }
extract_file() { rm -f out.dts && "$bin/dtscd" extract -o out.dts "$1"; }
copy_file() { rm -f copy && dd if="$1" of=copy bs=1M status=none; }

declare -A times=()
record() { # key, then the command
  local key=$1 t
  shift
  t=$(timed "$@")
  times[$key]+="$t"$'\n'
  echo -n " $key $t s;"
}
for ((i = 1; i <= runs; i++)); do
  echo -n "run $i:"
  record "cat | check -" check_from_pipe
  record "cat | cat (check)" cat_through_pipe
  record "extract -o - | cat" extract_to_pipe
  record "cat | cat (extract)" cat_through_pipe
  for f in s.spdif capture.wav; do
    record "check $f" "$bin/dtscd" check "$f"
    record "cat $f" cat "$f"
    record "extract $f" extract_file "$f"
    record "dd $f" copy_file "$f"
  done
  record "check s.flac" "$bin/dtscd" check s.flac
  record "flac -t s.flac" flac -t -s s.flac
  echo
done

# program key, reference key
report() {
  printf '%-20s median %.3f s, %-20s median %.3f s, median ratio %s\n' "$1" \
    "$(printf '%s' "${times[$1]}" | median)" "$2" "$(printf '%s' "${times[$2]}" | median)" \
    "$(ratios "${times[$1]}" "${times[$2]}")"
}

echo "$mib MiB stream ($(stat -c %s s.wav) bytes as WAVE, $(stat -c %s s.spdif) as a capture," \
  "$(stat -c %s s.flac) as FLAC), $runs runs, $(lscpu | sed -n 's/^Model name: *//p')"
report "cat | check -" "cat | cat (check)"
report "extract -o - | cat" "cat | cat (extract)"
for f in s.spdif capture.wav; do report "check $f" "cat $f"; done
for f in s.spdif capture.wav; do report "extract $f" "dd $f"; done
report "check s.flac" "flac -t s.flac"
