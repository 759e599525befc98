#!/usr/bin/env bash
# Writes a PNG grab of every wizard page (page0.png to page7.png), of the
# progress page with a long CAD folder (page4-long.png), of the question
# about an existing installation (backup.png) and of the progress window of
# a /SILENT run (silent.png) into the folder given
# (default: build/grabs), drawn on Qt's offscreen platform with a sandbox
# that has GstarCAD 2024, so a person can look at the windows.
set -euo pipefail
out=${1:+$(realpath -m "$1")}
cd "$(dirname "$0")/.."
bash tools/setup-deps.sh
build=${TVK_BUILD_DIR:-build}
out=${out:-$(realpath -m "$build/grabs")}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_gui
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen TVK_GRAB_DIR="$out" "$build/test_gui" --gtest_filter='PageGrabTest.*:SilentWindowTest.ShowsOnlyTheProgressPage*'
ls "$out"/page*.png "$out"/backup.png "$out"/silent.png
