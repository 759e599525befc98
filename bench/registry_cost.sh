#!/usr/bin/env bash
# Registry cost of a small installation (GstarCAD 2024, unattended) on a
# prefix made by wineboot: saves of a hive, bytes written into hive files,
# fsync calls and wall time, counted with strace.
#
#   bench/registry_cost.sh BUILD_DIR WINEBOOT_PREFIX [RUNS, default 5]
#
# BUILD_DIR holds tervok-setup and tervok-sample; WINEBOOT_PREFIX is a
# fresh prefix made by `wineboot --init` (copied for every run, never
# changed). Prints the counts of one traced run and the median wall time of
# RUNS untraced runs.
set -euo pipefail
build=$(cd "$1" && pwd)
source_prefix=$2
runs=${3:-5}
work=$(mktemp -d /tmp/tvk-regcost-XXXXXX)
trap 'rm -rf "$work"' EXIT

fresh() {
  rm -rf "$work/prefix" "$work/sample-medium"
  cp -a "$source_prefix" "$work/prefix"
  WINEPREFIX="$work/prefix" "$build/tervok-sample" "$work/sample-medium" "$build/tervok-setup" >/dev/null
  cp -f "$build/tervok-setup" "$work/sample-medium/tervok-setup"
  sync
}

install() {
  (cd "$work/sample-medium" && WINEPREFIX="$work/prefix" "$@" ./tervok-setup 3 /VERYSILENT /RELEASE=2024 >/dev/null 2>&1) ||
    { echo "the installation failed" >&2; exit 1; }
}

fresh
install strace -f -y -qq -o "$work/trace" -e trace=write,pwrite64,fsync,fdatasync,rename,renameat,renameat2
echo "system.reg: $(stat -c %s "$source_prefix/system.reg") bytes, user.reg: $(stat -c %s "$source_prefix/user.reg") bytes"
awk '
  /^[0-9]+ +(write|pwrite64)\(/ && /\.reg\.tmp-/ { n = $NF; bytes += n }
  /(rename|renameat|renameat2)\(/ && /\.reg\.tmp-/ { saves++ }
  /(fsync|fdatasync)\(/ { fsyncs++; if ($0 ~ /\.reg/) regfsyncs++ }
  END { printf "hive saves %d, bytes written into hives %d (%.1f MB), fsync calls %d (of them on hive files %d)\n",
               saves, bytes, bytes / 1e6, fsyncs, regfsyncs }' "$work/trace"

times=()
for _ in $(seq "$runs"); do
  fresh
  start=$(date +%s%N)
  install env
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
echo "wall time of the installation, ms (sorted): $sorted"
