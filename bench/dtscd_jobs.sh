#!/usr/bin/env bash
# Times `dtscd check -j N` of a library of FLAC rips against `dtscd check` of the same files one
# at a time: where the floor is the decoder on one core, N cores share it. The rips: a CD-rate
# stream from ffmpeg's DTS encoder as wavwrap's WAVE file, each cut to the size asked from its own
# place (so that no two files are alike), and encoded by flac, on a memory-backed file system.
# Runs alternate (-j N, one at a time, ...) so that a change in the machine's load touches both
# sides; the ratio is the median of the per-pair ratios. Before the timed runs, the reports with
# -j N (text and --json) must be byte-identical to those one at a time.
#
#   bench/dtscd_jobs.sh [files] [MB each] [jobs] [runs] [bin dir] [work dir]
#   defaults:             100       30       8      9   build/release/bin  /dev/shm
#
# Prints the median times, the ratio, the cores of the machine and both sides' peak resident
# memory. Not a test: it never fails on a slow result.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

files=${1:-100}
mb=${2:-30}
jobs=${3:-8}
runs=${4:-9}
bin=$(cd "${5:-build/release/bin}" && pwd)
base=$(cd "${6:-/dev/shm}" && pwd)

for tool in "$bin/dtscd" "$bin/wavwrap" ffmpeg flac /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d "$base/dtscd-jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A stream long enough that every file is cut from a place of its own, a second further on each:
# whole frames of 1792 bytes, as many in each file as make its FLAC file about the size asked
# (flac keeps about 6/7 of such a WAVE file).
frame=1792
per=$((mb * 1000 * 1000 * 49 / 48 / frame))
seconds=$(((per * 512 + 44100 * files) / 44100 + 2))
ffmpeg -hide_banner -nostdin -loglevel error -f lavfi \
  -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
  -ac 2 -c:a dca -strict -2 -b:a 1234800 s.dts
mkdir rips
for ((i = 0; i < files; i++)); do
  dd if=s.dts of=one.dts bs=$frame skip=$((86 * i)) count=$per status=none
  rm -f one.dts.wav
  "$bin/wavwrap" one.dts >/dev/null
  printf -v name 'rips/%03d.flac' "$i"
  flac --silent --force -o "$name" one.dts.wav
done
rm -f one.dts one.dts.wav s.dts

# The untimed round: the same reports, text and JSON, with and without -j, and the page cache
# warm.
status=0
"$bin/dtscd" check rips/*.flac >one.txt 2>&1 || status=$?
"$bin/dtscd" check -j "$jobs" rips/*.flac >jobs.txt 2>&1 || [ $? = "$status" ]
cmp one.txt jobs.txt || { echo "check -j $jobs does not print what check does" >&2; exit 1; }
"$bin/dtscd" check --json rips/*.flac >one.json 2>/dev/null || true
"$bin/dtscd" check --json -j "$jobs" rips/*.flac >jobs.json 2>/dev/null || true
cmp one.json jobs.json || { echo "check --json -j $jobs is not check --json" >&2; exit 1; }
grep -c '^  MD5 signature         matches the samples$' one.txt | grep -qx "$files" ||
  { echo "check does not find $files FLAC files whose MD5 matches" >&2; exit 1; }

for ((i = 1; i <= runs; i++)); do
  echo -n "run $i:"
  record_rss "check -j $jobs" "$bin/dtscd" check -j "$jobs" rips/*.flac
  record_rss "check" "$bin/dtscd" check rips/*.flac
  echo
done

echo "$files FLAC rips of $(du -sm rips | cut -f1) MiB in all, $runs runs," \
  "$(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
printf '%-10s median %.3f s, peak RSS %.1f MiB\n' "check -j $jobs" \
  "$(printf '%s' "${times["check -j $jobs"]}" | median)" \
  "$(awk -v k="${rss["check -j $jobs"]}" 'BEGIN { print k / 1024 }')"
printf '%-10s median %.3f s, peak RSS %.1f MiB\n' "check" "$(printf '%s' "${times[check]}" | median)" \
  "$(awk -v k="${rss[check]}" 'BEGIN { print k / 1024 }')"
echo "check -j $jobs against one at a time: median ratio $(ratios "${times["check -j $jobs"]}" "${times[check]}")"
