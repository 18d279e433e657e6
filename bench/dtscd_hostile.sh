#!/usr/bin/env bash
# Times `dtscd check` against `cat FILE > /dev/null` on inputs made to cost the stream search all
# they can, where no stream is found and every byte is searched: a valid frame header every 19
# bytes (the first 19 bytes of a frame from ffmpeg's DTS encoder, over and over), the same header
# every 19 bytes with 8 random bytes between (no two alike), and sync words alone, back to back,
# in the 16be and the 14le form. On a memory-backed file system; runs alternate (program,
# reference, program, ...) so that a change in the machine's load touches both sides; each ratio
# is the median of the per-pair ratios.
#
#   bench/dtscd_hostile.sh [MiB] [runs] [bin dir] [work dir]
#   defaults:               512    9   build/release/bin  /dev/shm
#
# Prints the median times, the ratios and dtscd's peak resident memory. Not a test: it never
# fails on a slow result.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

mib=${1:-512}
runs=${2:-9}
bin=$(cd "${3:-build/release/bin}" && pwd)
base=$(cd "${4:-/dev/shm}" && pwd)

for tool in "$bin/dtscd" ffmpeg perl /usr/bin/time dd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d "$base/dtscd-hostile.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 \
  -ac 2 -c:a dca -strict -2 -b:a 1234800 piece.dts
bytes=$((mib * 1024 * 1024))
# `bytes` bytes of a unit (the file $1) over and over, written in 1 MiB blocks as the programs
# write theirs: how a file was written changes how fast a memory-backed file system reads it.
repeat() { # unit, output
  cp "$1" block
  while [ "$(stat -c %s block)" -lt 1048576 ]; do cat block block >block.2 && mv block.2 block; done
  for ((i = 0; i < bytes / $(stat -c %s block) + 1; i++)); do echo block; done | xargs cat |
    dd of="$2" bs=1M iflag=fullblock status=none
  truncate -s "$bytes" "$2"
  rm block
}
head -c 19 piece.dts >unit
repeat unit header-every-19.bin
# The header and 8 random bytes, 19 bytes at a time (perl is part of every Debian system).
perl -e 'binmode STDOUT; srand 1; open my $f, "<:raw", "piece.dts" or die; read $f, my $h, 11;
  my ($left, $out) = ($ARGV[0], "");
  while ($left > 0) {
    $out .= $h . pack("C8", map { int rand 256 } 1 .. 8);
    if (length $out >= 1 << 20 || length $out >= $left) {
      print substr($out, 0, $left);
      $left -= length $out;
      $out = "";
    }
  }' "$bytes" | dd of=header-every-19-varied.bin bs=1M iflag=fullblock status=none
printf '\177\376\200\001' >unit
repeat unit sync-words-16be.bin
printf '\377\037\000\350\360\007' >unit
repeat unit sync-words-14le.bin
rm unit piece.dts
inputs=(header-every-19.bin header-every-19-varied.bin sync-words-16be.bin sync-words-14le.bin)

# One untimed round: check finds no stream in any of them (status 1), and the page cache is warm.
for f in "${inputs[@]}"; do
  status=0
  "$bin/dtscd" check "$f" >check.out || status=$?
  if [ "$status" != 1 ] || ! grep -q no_stream check.out; then
    echo "dtscd check $f exited with status $status:" >&2
    cat check.out >&2
    exit 1
  fi
done

for ((i = 1; i <= runs; i++)); do
  echo -n "run $i:"
  for f in "${inputs[@]}"; do
    record_rss "check $f" "$bin/dtscd" check "$f"
    record_rss "cat $f" cat "$f"
  done
  echo
done

echo "$mib MiB each, $runs runs, $(lscpu | sed -n 's/^Model name: *//p')"
for f in "${inputs[@]}"; do
  printf '%-33s median %.3f s, cat median %.3f s, median ratio %s, peak RSS %.1f MiB\n' "check $f" \
    "$(printf '%s' "${times[check $f]}" | median)" "$(printf '%s' "${times[cat $f]}" | median)" \
    "$(ratios "${times[check $f]}" "${times[cat $f]}")" \
    "$(awk -v k="${rss[check $f]}" 'BEGIN { print k / 1024 }')"
done
