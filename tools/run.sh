#!/usr/bin/env bash
# Builds the installer (installing missing packages first), prepares the
# sample installation medium and the sample machine once, and starts the
# wizard on them. Where no display is available it runs the same
# installation unattended (/VERYSILENT) and prints a short report.
# The machine is the embedded sandbox, or $WINEPREFIX when that is set; the
# medium lies next to it in "sample-medium". Arguments are passed on to
# tervok-setup.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
build=${TVK_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tervok-setup tervok-sample
build=$(cd "$build" && pwd)

prefix=${WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/tervok/sandbox}
medium="$(dirname "$prefix")/sample-medium"
if [ ! -e "$medium/.prepared" ] || [ ! -e "$prefix/.tervok-sample" ]; then
  mkdir -p "$prefix"
  "$build/tervok-sample" "$medium" "$build/tervok-setup"
  touch "$medium/.prepared" "$prefix/.tervok-sample"
fi
# The medium carries the program as a real medium does (kept current).
cp -f "$build/tervok-setup" "$medium/tervok-setup"
cd "$medium"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${QT_QPA_PLATFORM:-}" = offscreen ]; then
  exec ./tervok-setup "$@"
fi

log="$(dirname "$prefix")/tervok-setup.log"
echo "No display: installing Tervo_K V17 for GstarCAD 2024 unattended (/VERYSILENT)."
echo "Machine: $prefix"
echo "Medium:  $medium"
echo
status=0
./tervok-setup 3 /VERYSILENT /RELEASE=2024 "/LOG=$log" "$@" || status=$?
exit "$status"
