#!/usr/bin/env bash
# The checks a change must pass besides the tests: the strict build (every warning an error),
# clang-format over every tracked source, clang-tidy over every source compiled, shellcheck over
# every shell script, and the manual pages rendering without a warning.
#
#   bash .ci/lint.sh              everything, as CI runs it
#   bash .ci/lint.sh --since REV  clang-tidy only over the sources changed since REV (committed or
#                                 not) and those that include a header changed since then: the
#                                 minutes of a whole run, in seconds, while working
set -euo pipefail
cd "$(dirname "$0")/.."
since=""
if [ "${1:-}" = "--since" ]; then
  since=${2:?"--since needs a revision"}
  git rev-parse --verify --quiet "$since^{commit}" >/dev/null || { echo "lint: no revision $since"; exit 2; }
fi
# shellcheck source=.ci/lib.sh
. .ci/lib.sh

# The strict build; its compile_commands.json also tells clang-tidy how each file is compiled.
cmake --preset ci >/dev/null
cmake --build --preset ci -j
echo "lint: strict build (-Wall -Wextra -Wpedantic -Werror): ok"

mapfile -t sources < <(git ls-files '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx')
clang-format --dry-run --Werror "${sources[@]}"
echo "lint: clang-format (${#sources[@]} files): ok"

# Every source of ours in the compilation database (headers are checked through them); files
# built only for other systems are not in it.
mapfile -t units < <(grep -o '"file": "[^"]*"' build/ci/compile_commands.json |
  sed 's/^"file": "\(.*\)"$/\1/' | grep -F "$PWD/" | grep -vF "$PWD/build/" | sort -u)
[ ${#units[@]} -gt 0 ] || { echo "lint: no sources in build/ci/compile_commands.json"; exit 1; }
if [ -n "$since" ]; then
  # The changed files, and every unit that includes a changed header by its name.
  mapfile -t changed < <(git diff --name-only "$since" -- '*.cpp' '*.h' | while read -r f; do
    [ -f "$f" ] && echo "$PWD/$f"; done)
  keep=()
  for unit in "${units[@]}"; do
    for file in "${changed[@]}"; do
      if [ "$unit" = "$file" ] ||
        { [[ $file == *.h ]] && grep -q "#include \"$(basename "$file")\"" "$unit"; }; then
        keep+=("$unit")
        break
      fi
    done
  done
  echo "lint: clang-tidy over the ${#keep[@]} of ${#units[@]} files that the change since $since touches"
  units=("${keep[@]}")
fi
if [ ${#units[@]} -eq 0 ]; then
  echo "lint: clang-tidy: nothing changed"
else
# clang-tidy counts the warnings it found in system headers on standard error; only that goes.
set +e
printf '%s\0' "${units[@]}" |
  xargs -0 -P "$(nproc)" -n 1 clang-tidy -p build/ci --quiet --warnings-as-errors='*' 2>&1 |
  grep -vE '^[0-9]+ warnings? (generated|treated as errors?)\.$'
status=${PIPESTATUS[1]}
set -e
[ "$status" -eq 0 ] || { echo "lint: clang-tidy found problems (see above)"; exit 1; }
echo "lint: clang-tidy (${#units[@]} files): ok"
fi

# Every shell script: the tracked files named *.sh, and those whose first line starts a shell.
# A warning is silenced only by a directive in the script, with a comment that says why.
mapfile -t scripts < <({
  git ls-files '*.sh'
  git ls-files -z | xargs -0 awk 'FNR == 1 { if (/^#!.*[\/ ](ba|da|k)?sh([ \t]|$)/) print FILENAME
    nextfile }'
} | sort -u)
[ ${#scripts[@]} -gt 0 ] || { echo "lint: no shell scripts found"; exit 1; }
shellcheck "${scripts[@]}"
echo "lint: shellcheck (${#scripts[@]} scripts): ok"

# The pages render without a warning, and name the version that the project declares.
version=$(project_version)
# Every program has its page beside it.
for program in wavwrap wavunwrap dtscd; do
  git ls-files --error-unmatch "programs/$program/$program.1" >/dev/null 2>&1 ||
    { echo "lint: programs/$program/$program.1 is missing"; exit 1; }
done
for page in $(git ls-files '*.1'); do
  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "lint: $page: $warnings"; exit 1; }
  grep -q "^\.TH .* \"wavwrap $version\" " "$page" ||
    { echo "lint: the .TH line of $page does not say \"wavwrap $version\""; exit 1; }
done
echo "lint: manual pages: ok"
