# shellcheck shell=bash
# The timing helpers that the benchmark scripts share (sourced, never run).

# Wall time of a command in seconds, from bash's microsecond clock. What it prints is thrown
# away, and so is its status: each script checks its commands' results in an untimed round first
# (check says 1 for a rip or a capture: a problem).
timed() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}

# The same, its peak memory in KiB left in ./rss (its last line: GNU time reports a status other
# than 0 on a line before).
timed_rss() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o rss "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# "median ratio (lowest to highest)" of the per-pair ratios of two lists of times (one a line):
# pairs taken in turn, so that a change in the machine's load touches both sides of each.
ratios() {
  paste -d' ' <(printf '%s' "$1") <(printf '%s' "$2") | awk '{ print $1 / $2 }' | sort -g |
    awk '{ v[NR] = $1 } END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.3f (%.2f to %.2f)", m, v[1], v[NR] }'
}

# record_rss KEY COMMAND...: times COMMAND once, adds its time to the list times[KEY] (one a line)
# and keeps its peak memory in rss[KEY] where that is the most yet.
declare -A times=() rss=()
record_rss() {
  local key=$1 t kib
  shift
  t=$(timed_rss "$@")
  times[$key]+="$t"$'\n'
  kib=$(tail -n 1 rss)
  rss[$key]=$((kib > ${rss[$key]:-0} ? kib : ${rss[$key]:-0}))
  echo -n " $key $t s;"
}
