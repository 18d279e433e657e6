#!/usr/bin/env bash
# Times both programs end to end against `dd bs=1M` copying the same bytes: wavwrap against a
# copy of the WAVE file it writes, wavunwrap against a copy of the WAVE file it reads. The
# stream is random and lives on a memory-backed file system, so that the figures show the
# programs and not a disk. Runs alternate (program, copy, program, copy, ...) so that a change in
# the machine's load touches both sides; each ratio is the median of the per-pair ratios.
#
#   bench/end_to_end.sh [MiB] [runs] [bin dir] [work dir]
#   defaults:             512    9   build/release/bin  /dev/shm
#
# Prints the median times, the ratios, and the peak resident memory of each program (GNU time's
# %M, the largest over all runs). Not a test: it never fails on a slow result.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

mib=${1:-512}
runs=${2:-9}
bin=$(cd "${3:-build/release/bin}" && pwd)
base=${4:-/dev/shm}

for tool in "$bin/wavwrap" "$bin/wavunwrap" /usr/bin/time dd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d "$base/wavwrap-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Written in 1 MiB blocks, as the programs write theirs and as dd writes the copies: a file that
# head wrote in small blocks took 1.6 times as long to read back from /dev/shm, which put a
# third of wavwrap's time on its input's account and none on dd's.
head -c $((mib * 1024 * 1024)) /dev/urandom | dd of=s.dts bs=1M iflag=fullblock status=none

# One untimed round first: it writes the WAVE file that wavunwrap and the copies read, checks
# the round trip, and warms the page cache and the binaries.
"$bin/wavwrap" s.dts >/dev/null
"$bin/wavunwrap" s.dts.wav >/dev/null
length=$(stat -c %s s.dts)
kept=$((14 * (8 * length / 14) / 8))
if ! cmp -s -n "$kept" s.dts s.dts.wav.dts || [ "$(stat -c %s s.dts.wav.dts)" -ne "$kept" ]; then
  echo "round trip FAILED: s.dts.wav.dts is not the first $kept bytes of s.dts" >&2
  exit 1
fi
cp s.dts.wav in.wav  # wavunwrap's input, so that wavwrap's runs do not replace it

wrap=() wrapCopy=() unwrap=() unwrapCopy=() wrapRss=0 unwrapRss=0
for ((i = 1; i <= runs; i++)); do
  rm -f s.dts.wav copy
  wrap+=("$(timed_rss "$bin/wavwrap" s.dts)")
  wrapRss=$(( $(cat rss) > wrapRss ? $(cat rss) : wrapRss ))
  rm -f copy
  wrapCopy+=("$(timed_rss dd if=s.dts.wav of=copy bs=1M status=none)")

  rm -f in.wav.dts copy
  unwrap+=("$(timed_rss "$bin/wavunwrap" in.wav)")
  unwrapRss=$(( $(cat rss) > unwrapRss ? $(cat rss) : unwrapRss ))
  rm -f copy
  unwrapCopy+=("$(timed_rss dd if=in.wav of=copy bs=1M status=none)")
  echo "run $i: wavwrap ${wrap[-1]} s, copy ${wrapCopy[-1]} s; wavunwrap ${unwrap[-1]} s, copy ${unwrapCopy[-1]} s"
done

# name, program times, copy times, peak KiB
report() {
  printf '%-9s median %.3f s, copy median %.3f s, median ratio %s, peak RSS %.1f MiB\n' "$1" \
    "$(tr ' ' '\n' <<<"$2" | median)" "$(tr ' ' '\n' <<<"$3" | median)" \
    "$(ratios "$(tr ' ' '\n' <<<"$2")" "$(tr ' ' '\n' <<<"$3")")" \
    "$(awk -v k="$4" 'BEGIN { print k / 1024 }')"
}

echo "$mib MiB stream, $runs runs, $(lscpu | sed -n 's/^Model name: *//p')"
report wavwrap "${wrap[*]}" "${wrapCopy[*]}" "$wrapRss"
report wavunwrap "${unwrap[*]}" "${unwrapCopy[*]}" "$unwrapRss"
