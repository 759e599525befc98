#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# into a build folder of its own (default build-sanitize, or
# $TVK_SANITIZE_BUILD_DIR) and runs the whole test suite there. Any
# finding fails the test that made it; leaks are reported except those in
# tools/sanitize/lsan-fontconfig-qt.supp. Arguments go to ctest, e.g.
#   tools/sanitize.sh -R platform
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/setup-deps.sh
build=${TVK_SANITIZE_BUILD_DIR:-build-sanitize}
jobs=${TVK_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build" -DTVK_SANITIZE=ON -DTVK_WERROR=$werror "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/tools/sanitize/lsan-fontconfig-qt.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 1800 "$@"
