#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Korvane need. Quiet and quick
# when everything is there already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev
    libsqlite3-dev libsodium-dev libbenchmark-dev
    libkainjow-mustache-dev libxlsxwriter-dev libzip-dev poppler-utils unzip clang-format
    xvfb xauth fonts-dejavu-core fonts-dejavu-extra strace
    dpkg-dev desktop-file-utils appstream lintian
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
