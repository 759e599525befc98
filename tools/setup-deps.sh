#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent and quiet when everything is present already.
set -euo pipefail

# Each package has a user: the build (Qt's Gui needs the OpenGL headers),
# the tests (wine with its 64-bit half for the x64 prefix, the outside
# readers of shortcuts lnkinfo and exiftool), the window's fonts and Polish
# dialogs, the benchmark's unzip, the fuzz targets (clang), the package,
# the schema check of the JSON report (tools/validate-report.py), the
# SHA-256 of installed files (libssl-dev: libcrypto), and the rollout by
# Ansible (ansible-core, whose ansible-playbook the tests run).
packages=(
  build-essential cmake pkg-config
  libgtest-dev
  qt6-base-dev qt6-pdf-dev libgl-dev qt6-translations-l10n
  libzip-dev libssl-dev
  wine wine64 locales liblnk-utils libimage-exiftool-perl
  fonts-dejavu-core fonts-liberation2
  unzip
  clang libclang-rt-14-dev
  dpkg-dev lintian
  python3-jsonschema
  ansible-core
)

# The Polish locale that real-Wine tests with a Polish prefix run under.
ensure_polish_locale() {
  locale -a 2>/dev/null | grep -qix 'pl_PL.utf8' && return 0
  echo "Generating the pl_PL.UTF-8 locale"
  if [ -f /etc/locale.gen ] && grep -q '^# *pl_PL.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(pl_PL.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^pl_PL.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'pl_PL.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
}

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
ensure_polish_locale
