#!/usr/bin/env bash
# Builds the installer (installing missing packages first) and starts it on
# the embedded sandbox, or on $WINEPREFIX when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
build=${TVK_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tervok-setup
exec "$build/tervok-setup" "$@"
