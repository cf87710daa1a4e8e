#!/usr/bin/env bash
# Builds the Debian package korvane_<version>_<arch>.deb of an optimised, hardened build (in
# build/package), and checks it: desktop-file-validate, appstreamcli validate and lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build/package
(cd build/package && cpack -G DEB)
deb=$(ls -t build/package/korvane_*.deb | head -n 1)

desktop-file-validate packaging/org.korvane.Korvane.desktop
appstreamcli validate --no-net build/package/packaging/org.korvane.Korvane.metainfo.xml
lintian --fail-on error,warning "$deb"
echo "$deb: $(du -h "$deb" | cut -f1)"
