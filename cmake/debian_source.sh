#!/usr/bin/env bash
# debian_source.sh PACKAGE DIR: unpacks Debian's source package PACKAGE into DIR/source (its one
# PACKAGE-* folder), through apt with a state of its own under DIR/apt (lists, cache and a deb-src
# beside each deb source of this machine's), so that neither /etc/apt nor the machine's package
# lists change and no root is needed. Prints the unpacked folder; fails when no source can be had.
# Needs apt-get and dpkg-dev (dpkg-source unpacks the package).
set -euo pipefail
package=${1:?package}
dir=${2:?folder}
apt=$dir/apt
rm -rf "$apt" "$dir/source"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" "$dir/source"
: >"$apt/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] && sed -n 's/^deb\s/deb-src /p' "$file" >>"$apt/sources.list"
done
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt/sources.list.d/${file##*/}"
done
options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
  -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=$(id -un)")
apt-get -qq "${options[@]}" update </dev/null >&2
(cd "$dir/source" && apt-get -qq "${options[@]}" source "$package" </dev/null >/dev/null)
rm -rf "$apt"
source=$(find "$dir/source" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
[ -n "$source" ] || { echo "apt-get source $package unpacked no $package-* folder" >&2; exit 1; }
echo "$source"
