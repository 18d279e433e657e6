#!/usr/bin/env bash
# Times dtscd on what users check and extract in bulk: a library of small files, and files of
# 16 MiB, against the tools that touch the same bytes once (`cat` of the same files for check,
# `dd bs=1M` copying the file for extract); and its peak memory on 10 000 files against 10.
# bench/dtscd.sh does the same for single large files. The inputs: a CD-rate stream from
# ffmpeg's DTS encoder repeated to the size, as a stream file and as wavwrap's WAVE file of it,
# on a memory-backed file system. Runs alternate (program, reference, ...) so that a change in
# the machine's load touches both sides; each ratio is the median of the per-pair ratios.
#
#   bench/dtscd_library.sh [files] [runs] [bin dir] [work dir]
#   defaults:               1000      9   build/release/bin  /dev/shm
#
# Not a test: it never fails on a slow result.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

files=${1:-1000}
runs=${2:-9}
bin=$(cd "${3:-build/release/bin}" && pwd)
base=${4:-/dev/shm}

for tool in "$bin/dtscd" "$bin/wavwrap" ffmpeg /usr/bin/time dd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d "$base/dtscd-library.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 \
  -ac 2 -c:a dca -strict -2 -b:a 1234800 piece.dts
# Whole frames of the piece, repeated to `mib` MiB and cut at the last whole frame.
stream_of() { # mib, output
  local piece count
  piece=$(stat -c %s piece.dts)
  count=$((($1 * 1024 * 1024 + piece - 1) / piece))
  for ((i = 0; i < count; i++)); do echo piece.dts; done | xargs cat >"$2.all"
  head -c $(($1 * 1024 * 1024 / 1792 * 1792)) "$2.all" | dd of="$2" bs=1M iflag=fullblock status=none
  rm "$2.all"
}
stream_of 1 small.dts
stream_of 16 big.dts
"$bin/wavwrap" small.dts >/dev/null
"$bin/wavwrap" big.dts >/dev/null
mkdir streams waves
for ((i = 0; i < files; i++)); do
  cp small.dts "streams/$i.dts"
  cp small.dts.wav "waves/$i.wav"
done

declare -A times=()
record() { # key, then the command
  local key=$1
  shift
  times[$key]+="$(timed "$@")"$'\n'
}
extract_big() { rm -f out.dts && "$bin/dtscd" extract -o out.dts big.dts.wav; }
copy_big() { rm -f copy && dd if=big.dts.wav of=copy bs=1M status=none; }
for ((i = 1; i <= runs; i++)); do
  echo -n "$i "
  record "check streams" "$bin/dtscd" check streams/*
  record "cat streams" cat streams/*
  record "check waves" "$bin/dtscd" check waves/*
  record "cat waves" cat waves/*
  record "check --json streams" "$bin/dtscd" check --json streams/*
  record "cat streams (json)" cat streams/*
  record "check big.dts" "$bin/dtscd" check big.dts
  record "cat big.dts" cat big.dts
  record "check big.dts.wav" "$bin/dtscd" check big.dts.wav
  record "cat big.dts.wav" cat big.dts.wav
  record "extract big.dts.wav" extract_big
  record "dd big.dts.wav" copy_big
done
echo

report() { # program key, reference key
  printf '%-22s median %.4f s, %-18s median %.4f s, median ratio %s\n' "$1" \
    "$(printf '%s' "${times[$1]}" | median)" "$2" "$(printf '%s' "${times[$2]}" | median)" \
    "$(ratios "${times[$1]}" "${times[$2]}")"
}
echo "$files files of 1 MiB and files of 16 MiB, $runs runs, $(lscpu | sed -n 's/^Model name: *//p')"
report "check streams" "cat streams"
report "check waves" "cat waves"
report "check --json streams" "cat streams (json)"
report "check big.dts" "cat big.dts"
report "check big.dts.wav" "cat big.dts.wav"
report "extract big.dts.wav" "dd big.dts.wav"

# Memory does not grow with the number of files: the reports go out as they are made.
mkdir many
for ((i = 0; i < 10000; i++)); do ln small.dts "many/$i.dts"; done
peak() { /usr/bin/time -f %M -o rss "$bin/dtscd" check --json "$@" >/dev/null 2>&1 || true; tail -n 1 rss; }
few=$(peak many/{0..9}.dts)
all=$(peak many/*)
echo "peak RSS of check --json: 10 files $few KiB, 10000 files $all KiB ($((all - few)) KiB more)"
