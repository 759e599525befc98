#!/usr/bin/env bash
# Makes the Debian package in the build folder $1 and checks it as a
# workstation would get it: lintian reports neither an error nor a warning,
# the package holds both programs and their manual pages, and the programs
# unpacked by `dpkg -x` into a scratch folder make the sample and install
# it unattended.
set -euo pipefail
build=$(cd "$1" && pwd)
cmake --build "$build" --target deb >/dev/null
deb=$(ls "$build"/tervok_*_*.deb)

fail() { echo "FAIL: $*" >&2; exit 1; }

findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)
[ -z "$findings" ] || fail "lintian: $findings"

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/tervok-setup ./usr/bin/tervok-sample ./usr/share/man/man1/tervok-setup.1.gz \
         ./usr/share/man/man1/tervok-sample.1.gz ./usr/share/doc/tervok/copyright; do
  grep -qx "$f" <<<"$listing" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libzip4 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
export XDG_DATA_HOME="$scratch/data"
unset WINEPREFIX DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_DATA_HOME/tervok/sandbox"
"$scratch/root/usr/bin/tervok-sample" "$scratch/medium" "$scratch/root/usr/bin/tervok-setup" >/dev/null
status=0
(cd "$scratch/medium" && ./tervok-setup 3 /VERYSILENT /RELEASE=2024 >"$scratch/out" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the unpacked tervok-setup ended with $status: $(cat "$scratch/out")"
product="$XDG_DATA_HOME/tervok/sandbox/drive_c/Program Files/Gstarsoft/GstarCAD 2024/TervoK V17"
[ -s "$product/Uninstall.dat" ] || fail "no Uninstall.dat in $product"
echo "the Debian package: lintian clean, $(grep -c . <<<"$listing") entries, the unpacked program installed GstarCAD 2024"
