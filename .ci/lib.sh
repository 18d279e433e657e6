# Shared by the CI scripts (sourced, not run, from the top of the repository): installing what a
# Debian machine lacks, and the project's version.
# shellcheck shell=bash

# need_packages [--no-install-recommends] PACKAGE...: installs with apt-get the packages that
# dpkg does not list as installed, so that a machine that has them all needs neither the network
# nor root. --no-install-recommends keeps out what large packages only recommend (Wine's fonts,
# say); without it apt-get's usual choice stands, which brings make with cmake.
need_packages() {
  local options=() missing=() pkg
  if [ "${1:-}" = --no-install-recommends ]; then
    options+=("$1")
    shift
  fi
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "ci: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${options[@]}" "${missing[@]}" </dev/null
}

# The version that CMakeLists.txt declares (project(wavwrap VERSION x.y.z)).
project_version() {
  sed -n 's/^project(wavwrap VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}
