#!/usr/bin/env bash
# Makes a release: the packages (scripts/package.sh), the program itself as the update download,
# a minisign signature for each, and the update feed's answer for this release (docs/updates.md).
#
#   scripts/release.sh --key SECRET.key --download-url URL --version V [--notes FILE]
#                      [--feed-url URL --public-key PUBLIC.pub] [--program FILE] [--out DIR]
#
#   --key           the signer's minisign secret key (a password-protected key asks for it)
#   --download-url  where the files of this release will be published (the feed points there)
#   --version       the version to build and announce (MAJOR.MINOR.PATCH[-pre])
#   --notes         release notes, plain text, one change per line
#   --feed-url      the feed the built program checks; with --public-key, built into the program
#   --public-key    the signer's minisign public key (.pub), built into the program
#   --program       sign this already built program instead of building the packages
#   --out           where to write everything (default build/release-out/V)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

key="" download_url="" version="" notes_file="" feed_url="" public_key="" program="" out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key=$2; shift 2 ;;
    --download-url) download_url=${2%/}; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --notes) notes_file=$2; shift 2 ;;
    --feed-url) feed_url=${2%/}; shift 2 ;;
    --public-key) public_key=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "release.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
fail() { echo "release.sh: $*" >&2; exit 2; }
[ -n "$key" ] && [ -f "$key" ] || fail "--key names no secret key file"
[ -n "$download_url" ] || fail "--download-url is required"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$ ]] || fail "--version must be MAJOR.MINOR.PATCH[-pre]"
[ -z "$notes_file" ] || [ -f "$notes_file" ] || fail "--notes names no file"
if [ -n "$feed_url$public_key" ] && { [ -z "$feed_url" ] || [ ! -f "$public_key" ]; }; then
  fail "--feed-url and --public-key go together"
fi
command -v minisign >/dev/null || fail "minisign is not installed (apt-get install minisign)"
out=${out:-$root/build/release-out/$version}
mkdir -p "$out"
arch=$(uname -m)
name=orvane-$version-linux-$arch

if [ -z "$program" ]; then
  # package.sh configures build/package again and keeps these cache values.
  settings=(-DORVANE_VERSION="$version")
  if [ -n "$feed_url" ]; then
    settings+=(-DORVANE_UPDATE_URL="$feed_url" -DORVANE_UPDATE_KEY="$(base64 -w0 "$public_key")")
  fi
  cmake -S "$root" -B "$root/build/package" -G Ninja "${settings[@]}" >/dev/null
  "$root/scripts/package.sh"
  cp "$root"/build/package/orvane_"${version//-/\~}"-1_*.deb "$root/build/package/$name.tar.gz" "$out/"
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  tar -xzf "$out/$name.tar.gz" -C "$stage"
  program=$stage/$name/lib/orvane/orvane
fi
[ -x "$program" ] || fail "no program at $program"
cp "$program" "$out/$name"

# One signature per file, the version in its trusted comment.
for file in "$out"/*; do
  case "$file" in *.minisig | *.json) continue ;; esac
  minisign -S -s "$key" -m "$file" -t "orvane $version $(basename "$file")" >/dev/null
done

notes=""
[ -z "$notes_file" ] || notes=$(cat "$notes_file")
RELEASE_VERSION=$version RELEASE_NOTES=$notes RELEASE_URL="$download_url/$name" \
  RELEASE_FILE="$out/$name" RELEASE_SIGNATURE="$out/$name.minisig" node -e '
    const fs = require("fs");
    const e = process.env;
    const feed = {
      version: e.RELEASE_VERSION,
      notes: e.RELEASE_NOTES,
      date: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
      url: e.RELEASE_URL,
      size: fs.statSync(e.RELEASE_FILE).size,
      signature: fs.readFileSync(e.RELEASE_SIGNATURE, "utf8"),
    };
    fs.writeFileSync(e.RELEASE_FILE.replace(/[^/]*$/, "feed.json"), JSON.stringify(feed, null, 2) + "\n");
  '
echo "release $version in $out:"
ls -1 "$out"
