#!/usr/bin/env bash
# Times dtscd end to end against the tools that touch the same bytes once: `dtscd check`
# against `cat FILE > /dev/null` reading the file, `dtscd extract` against `dd bs=1M` copying
# it. The input looks real: a CD-rate stream from ffmpeg's DTS encoder (10 seconds of it,
# repeated to the size asked), as a stream file and as the WAVE file that wavwrap makes of it,
# on a memory-backed file system, so that the figures show the program and not a disk. Runs
# alternate (program, reference, program, reference, ...) so that a change in the machine's load
# touches both sides; each ratio is the median of the per-pair ratios.
#
#   bench/dtscd.sh [MiB] [runs] [bin dir] [work dir]
#   defaults:        512    9   build/release/bin  /dev/shm
#
# Prints the median times, the ratios, and the peak resident memory of each dtscd run (GNU time's
# %M, the largest over all runs). Not a test: it never fails on a slow result.
set -euo pipefail

mib=${1:-512}
runs=${2:-9}
bin=$(cd "${3:-build/release/bin}" && pwd)
base=${4:-/dev/shm}

for tool in "$bin/dtscd" "$bin/wavwrap" ffmpeg /usr/bin/time dd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d "$base/dtscd-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Whole frames of 1792 bytes, repeated: a valid stream of any length, frame after frame.
ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 \
  -ac 2 -c:a dca -strict -2 -b:a 1234800 piece.dts
piece=$(stat -c %s piece.dts)
count=$(((mib * 1024 * 1024 + piece - 1) / piece))
for ((i = 0; i < count; i++)); do echo piece.dts; done | xargs cat >s.dts
rm piece.dts
"$bin/wavwrap" s.dts >/dev/null
mv s.dts.wav s.wav

# Wall time of a command in seconds (from bash's microsecond clock); its peak memory in KiB is
# left in $work/rss.
timed() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o rss "$@" >/dev/null
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One untimed round first: it checks that both inputs are CD-ready and that extract gives the
# stream back, and warms the page cache and the binaries.
for f in s.dts s.wav; do
  "$bin/dtscd" check "$f" >/dev/null || { echo "dtscd check $f: not CD-ready" >&2; exit 1; }
  rm -f out.dts
  "$bin/dtscd" extract -o out.dts "$f" 2>/dev/null
  cmp s.dts out.dts || { echo "dtscd extract $f did not give the stream back" >&2; exit 1; }
done

declare -A times=() rss=()
record() { # key, then the command
  local key=$1 t
  shift
  t=$(timed "$@")
  times[$key]+="$t"$'\n'
  rss[$key]=$(($(cat rss) > ${rss[$key]:-0} ? $(cat rss) : ${rss[$key]:-0}))
  echo -n " $key $t s;"
}
for ((i = 1; i <= runs; i++)); do
  echo -n "run $i:"
  for f in s.wav s.dts; do
    record "check $f" "$bin/dtscd" check "$f"
    record "cat $f" cat "$f"  # timed sends its output to /dev/null
    rm -f out.dts
    record "extract $f" "$bin/dtscd" extract -o out.dts "$f"
    rm -f copy
    record "dd $f" dd if="$f" of=copy bs=1M status=none
  done
  echo
done

# Prints "median ratio (lowest to highest)" of the per-pair ratios of two lists of times (one a
# line).
ratios() {
  paste -d' ' <(printf '%s' "$1") <(printf '%s' "$2") | awk '{ print $1 / $2 }' | sort -g |
    awk '{ v[NR] = $1 } END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.3f (%.2f to %.2f)", m, v[1], v[NR] }'
}

# program key, reference key
report() {
  printf '%-15s median %.3f s, %-9s median %.3f s, median ratio %s, peak RSS %.1f MiB\n' "$1" \
    "$(printf '%s' "${times[$1]}" | median)" "${2%% *}" "$(printf '%s' "${times[$2]}" | median)" \
    "$(ratios "${times[$1]}" "${times[$2]}")" "$(awk -v k="${rss[$1]}" 'BEGIN { print k / 1024 }')"
}

echo "$mib MiB stream ($(stat -c %s s.wav) bytes as WAVE), $runs runs, $(lscpu | sed -n 's/^Model name: *//p')"
report "check s.wav" "cat s.wav"
report "check s.dts" "cat s.dts"
report "extract s.wav" "dd s.wav"
report "extract s.dts" "dd s.dts"
