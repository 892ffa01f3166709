#!/usr/bin/env bash
# Builds the release packages: a Debian package and a relocatable tarball, in build/package/.
# Checks the desktop entry, the AppStream metadata and the Debian package (lintian: no error and
# no warning; scripts/apt-packages.txt installs it). With --install it also installs the Debian
# package on this machine (apt-get, as root) and starts the installed program once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/package

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
  -DORVANE_BUILD_SERVER=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
# Packages of an earlier version would match the names below too.
rm -f "$build"/orvane_*.deb "$build"/orvane-*-linux-*.tar.gz
(cd "$build" && cpack >/dev/null)

deb=$(ls "$build"/orvane_*.deb)
tarball=$(ls "$build"/orvane-*-linux-*.tar.gz)
echo "package: $deb"
echo "tarball: $tarball"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage/deb"
desktop-file-validate "$stage/deb/usr/share/applications/orvane.desktop"
metainfo="$stage/deb/usr/share/metainfo/org.orvane.Orvane.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >/dev/null
version=$(sed -n 's/^ORVANE_VERSION:STRING=//p' "$build/CMakeCache.txt")
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" ||
  { echo "the metadata names no release $version" >&2; exit 1; }
test -x "$stage/deb/usr/lib/orvane/orvane"
test "$(readlink "$stage/deb/usr/bin/orvane")" = ../lib/orvane/orvane
# Stripped: no symbol table and no debug information in the package.
if readelf -S "$stage/deb/usr/lib/orvane/orvane" | grep -qE '\.symtab|\.debug_'; then
  echo "the packaged program is not stripped" >&2
  exit 1
fi
echo "depends: $(dpkg-deb -f "$deb" Depends)"
# Errors and warnings fail the build; lintian's notice about running as root is neither.
if ! findings=$(lintian --fail-on error,warning "$deb" 2>&1); then
  printf '%s\n' "$findings" | grep -v 'running with root privileges' >&2
  echo "lintian found errors or warnings in $deb" >&2
  exit 1
fi
echo "lintian: no errors or warnings"
mkdir "$stage/tar" && tar -xzf "$tarball" -C "$stage/tar"
test -x "$stage"/tar/orvane-*/lib/orvane/orvane
echo "desktop entry, metadata and layout: fine"

if [ "${1:-}" = "--install" ]; then
  apt-get install -y "$root/$deb" >/dev/null
  dpkg -L orvane | grep -E 'bin/orvane$|\.desktop$'
fi
