# Shared by the dtscd tests that use real tools (sourced, not run): starting the programs under
# test, making DTS streams with ffmpeg, writing and reading WAVE headers, and asking dtscd (the
# program that the variable dtscd names, set by the sourcing script).
# shellcheck shell=sh disable=SC2154

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Relative paths stay good after the cd into the work folder; a bare name is looked up in PATH.
absolute() {
  case $1 in
    /*) echo "$1" ;;
    */*) echo "$PWD/$1" ;;
    *) echo "$1" ;;
  esac
}

# Skips the test (77) with a reason: printed, and, run by ctest, kept in the folder that ctest
# prints after the run (WAVWRAP_SKIP_LOG), since ctest shows no output of a test that skipped.
# reads_flac FILE.flac: whether the dtscd under test reads FLAC (a build without libFLAC, such as
# the cross and Windows builds, says it cannot).
reads_flac() {
  ! run "$dtscd" check "$1" </dev/null 2>&1 | grep -q "built without libFLAC"
}

skip() {
  echo "SKIP: $*"
  if [ -n "${WAVWRAP_SKIP_LOG:-}" ]; then
    printf '%s\t%s\n' "${WAVWRAP_TEST_NAME:-$0}" "$*" >>"$WAVWRAP_SKIP_LOG/${WAVWRAP_TEST_NAME:-$$}.txt"
  fi
  exit 77
}

# Skips the test (77) when a tool is absent, unless WAVWRAP_REQUIRE_DECODER=1 forbids it (CI).
require_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      if [ "${WAVWRAP_REQUIRE_DECODER:-0}" = 1 ]; then
        fail "$tool is not installed, and WAVWRAP_REQUIRE_DECODER=1 forbids skipping this test"
      fi
      skip "$tool is not installed; this test with real tools needs $*"
    fi
  done
}

# A fresh folder, removed at the end, becomes the current one.
enter_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  # shellcheck disable=SC2064  # the folder's name is fixed now
  trap "rm -rf '$work'" EXIT INT TERM
  cd "$work" || exit 1
}

size() { wc -c <"$1" | tr -d ' '; }

# A program under test, started through $launcher when the sourcing script sets it: a command
# whose words are separated by spaces (Wine, or the emulator of a build for another machine).
run() {
  # shellcheck disable=SC2086  # the launcher's words
  ${launcher:-} "$@"
}

quiet="-hide_banner -nostdin -loglevel error"

# encode_stream OUT CHANNELS RATE BITRATE SECONDS: a DTS stream from ffmpeg's encoder. Each of
# the 6 channels gets a tone of its own, so that a channel moved or lost changes the PCM.
encode_stream() {
  case $2 in
    2) graph="sine=frequency=440:sample_rate=$3:duration=$5,aformat=channel_layouts=stereo" ;;
    6)
      graph=
      inputs=
      i=0
      for f in 440 554 659 110 880 988; do
        graph="${graph}sine=frequency=$f:sample_rate=$3:duration=$5[c$i];"
        inputs="${inputs}[c$i]"
        i=$((i + 1))
      done
      graph="${graph}${inputs}join=inputs=6:channel_layout=5.1(side)"
      ;;
    *) fail "channels must be 2 or 6, not $2" ;;
  esac
  # shellcheck disable=SC2086
  ffmpeg $quiet -filter_complex "$graph" -c:a dca -strict -2 -ar "$3" -b:a "$4" "$1" ||
    fail "ffmpeg could not make a $2-channel DTS stream at $3 Hz, $4 bit/s"
  [ "$(size "$1")" -gt 0 ] || fail "ffmpeg made an empty stream"
}

# The MD5 of the PCM that ffmpeg decodes from a file (in its own float samples), or
# "undecodable" when it finds no audio there.
decoded_md5() {
  # shellcheck disable=SC2086
  if ffmpeg $quiet -i "$1" -f f32le decoded.pcm -y 2>/dev/null && [ -s decoded.pcm ]; then
    md5sum <decoded.pcm | cut -d' ' -f1
  else
    echo undecodable
  fi
  rm -f decoded.pcm
}

# Bytes of an unsigned number, little-endian: le16 N, le32 N.
le_bytes() { # COUNT VALUE
  n=$1
  v=$2
  while [ "$n" -gt 0 ]; do
    printf '%b' "\\0$(printf %o $((v & 255)))"
    v=$((v >> 8))
    n=$((n - 1))
  done
}
le16() { le_bytes 2 "$1"; }
le32() { le_bytes 4 "$1"; }

# wave_header DATA_BYTES: the 44 bytes of a canonical WAVE file of CD audio (PCM, 2 channels,
# 44100 Hz, 16 bits) whose data chunk holds DATA_BYTES bytes.
wave_header() {
  printf RIFF
  le32 $((36 + $1))
  printf 'WAVEfmt '
  le32 16
  le16 1
  le16 2
  le32 44100
  le32 176400
  le16 4
  le16 16
  printf data
  le32 "$1"
}

# The unsigned little-endian number of COUNT bytes at OFFSET in FILE.
read_le() { # FILE OFFSET COUNT
  od -A n -t u1 -j "$2" -N "$3" "$1" |
    awk '{ for (i = 1; i <= NF; i++) b[n++] = $i } END { v = 0; for (i = n - 1; i >= 0; i--) v = v * 256 + b[i]; print v }'
}

# Where the bytes of FILE's data chunk begin, found by walking the RIFF chunks, as the programs
# do, whatever other chunks a tool wrote before it.
data_offset() {
  total=$(size "$1")
  at=12
  while [ $((at + 8)) -le "$total" ]; do
    id=$(dd if="$1" bs=1 skip="$at" count=4 2>/dev/null)
    length=$(read_le "$1" $((at + 4)) 4)
    if [ "$id" = data ]; then
      echo $((at + 8))
      return 0
    fi
    at=$((at + 8 + length + length % 2))
  done
  fail "$1 has no data chunk"
}

# check_json FILE EXPECTED [IGNORED]: `dtscd check --json FILE` reports EXPECTED, the fields
#   kind form sample_rate channels samples_per_frame frame_bytes frames first_frame_offset problems
# joined by tabs (problems, with the notes of a rip among them, sorted, joined by commas, less
# those in the JSON array IGNORED). Besides: the document is an object of one file that names
# FILE, and the album; seconds is frames x samples_per_frame / sample_rate; cd_ready is true
# exactly when no problem is named, and the exit status is 0 then, 3 when every problem is one
# of frames that do not come out whole, and 1 else.
check_json() {
  status=0
  run "$dtscd" check --json "$1" </dev/null >check.json 2>check.err || status=$?
  [ "$status" -le 1 ] || [ "$status" = 3 ] ||
    fail "check --json $1 exited with status $status: $(cat check.err)"
  [ -s check.json ] || fail "check --json $1 printed nothing (status $status): $(cat check.err)"
  got=$(jq -r --arg file "$1" --argjson ignored "${3:-[]}" '
    if (.files | type) != "array" or (.files | length) != 1 or (.album | type) != "object"
      then error("not an object of one file and the album") else .files[0] end |
    if .file != $file then error("file is \(.file | tojson), not \($file | tojson)") else . end |
    if .frames != null and ((.seconds - .frames * .samples_per_frame / .sample_rate) | fabs) > 0.01
      then error("seconds is \(.seconds) for \(.frames) frames") else . end |
    if .cd_ready != (.problems == []) then error("cd_ready is \(.cd_ready) with problems \(.problems)")
      else . end |
    [.kind, .form, .sample_rate, .channels, .samples_per_frame, .frame_bytes, .frames,
     .first_frame_offset, (.problems + .notes - $ignored | sort | join(","))] | @tsv' check.json 2>&1) ||
    fail "check --json $1 printed a document that does not hold: $got
$(cat check.json)"
  [ "$got" = "$2" ] || fail "check --json $1 reports
  $got
where ffprobe and the file's making say
  $2"
  # Not CD-ready only for frames that do not come out whole: 3; for anything else: 1.
  expected=$(jq -r '.files[0].problems | if . == [] then 0
    elif (. - ["broken_frames", "truncated", "damaged"]) == [] then 3 else 1 end' check.json)
  [ "$status" = "$expected" ] ||
    fail "check $1: problems $(jq -c '.files[0].problems' check.json), but exit status $status"
  return 0
}

# extract FILE OUT [STATUS]: `dtscd extract -o OUT FILE` writes OUT, with the exit status STATUS
# (0 unless given; 3: the file lacked frames, and the whole ones were written).
extract() {
  rm -f "$2"
  status=0
  run "$dtscd" extract -o "$2" "$1" </dev/null >extract.out 2>&1 || status=$?
  [ "$status" = "${3:-0}" ] ||
    fail "extract $1 exited with status $status, not ${3:-0}: $(cat extract.out)"
  [ -f "$2" ] || fail "extract $1 exited with status $status but wrote no $2"
}
