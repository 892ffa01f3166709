#!/usr/bin/env bash
# Builds the C libraries the Windows cross build links and Debian ships no mingw-w64 build of, from
# Debian's own source packages, into build/win-deps/prefix:
#   libcrypto (OpenSSL, static, only the algorithms the host uses: AES-GCM, SHA-2, HMAC, PBKDF2,
#              BLAKE2b, Ed25519 and EC, the random generator, base64, PEM and X.509);
#   libcurl   (static, HTTP and HTTPS only, TLS through Windows' own Schannel, so no libssl);
#   httplib.h (cpp-httplib's single header, for the tests' loopback services; Debian's -dev package
#              holds only the declarations of its compiled library).
# apt-get source checks each file against the signed release files; it needs the deb-src entries
# that scripts/setup.sh adds. Run again, it does nothing once the prefix matches this script.
#   scripts/windows-deps.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/win-deps"
prefix="$deps/prefix"
stamp="$prefix/.recipe"
recipe=$(sha256sum "$0" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
  exit 0
fi

triple=x86_64-w64-mingw32
jobs=$(nproc)
work="$deps/work"
rm -rf "$work" "$prefix"
mkdir -p "$work/sources" "$prefix/include" "$prefix/lib"

# The newest version of a source package whose files the mirror serves: a security update's
# .dsc can be missing from the mirror for a while, so older versions of the release are next.
fetch() {
  local package=$1 versions version
  versions=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p')
  if [ -z "$versions" ]; then
    echo "windows deps: no source package $package; run scripts/setup.sh (it adds the deb-src entries)" >&2
    return 1
  fi
  versions=$(for v in $versions; do echo "$v"; done | sort -u | while read -r v; do
    # dpkg's own order (~ sorts before anything), newest first.
    echo "$(for w in $versions; do dpkg --compare-versions "$v" gt "$w" && echo x; done | wc -l) $v"
  done | sort -rn | cut -d' ' -f2)
  # A second round after a pause, for a mirror or a network that failed for a moment.
  local round
  for round in 1 2; do
    for version in $versions; do
      if (cd "$work/sources" && apt-get source -qq --download-only "$package=$version" >"$work/fetch.log" 2>&1); then
        (cd "$work" && dpkg-source -x "sources/${package}_${version#*:}.dsc" "$package" >/dev/null 2>&1)
        echo "$package $version" >>"$prefix/versions.txt"
        return 0
      fi
    done
    [ "$round" = 2 ] || sleep 20
  done
  echo "windows deps: no version of $package could be fetched; apt-get said:" >&2
  sed 's/^/  /' "$work/fetch.log" >&2
  return 1
}

build_libcrypto() {
  cd "$work/openssl"
  # Everything the host does not call is left out; "no-module" and "no-dso" keep it one static
  # library with nothing loaded at run time.
  ./Configure mingw64 --cross-compile-prefix=$triple- CC=gcc-posix --prefix=/ no-shared no-tests \
    no-module no-engine no-legacy no-dso no-ui-console no-deprecated no-sock no-async no-ssl no-tls \
    no-dtls no-aria no-bf no-camellia no-cast no-chacha no-poly1305 no-cms no-cmp no-comp no-ct \
    no-des no-dh no-dsa no-idea no-md4 no-mdc2 no-ocb no-ocsp no-rc2 no-rc4 no-rmd160 no-scrypt \
    no-seed no-siphash no-siv no-sm2 no-sm3 no-sm4 no-srp no-srtp no-ts no-whirlpool no-ec2m no-gost \
    no-rfc3779 no-psk no-nextprotoneg no-cmac >"$work/openssl.log" 2>&1
  make -j"$jobs" build_generated >>"$work/openssl.log" 2>&1
  make -j"$jobs" libcrypto.a >>"$work/openssl.log" 2>&1
  cp -r include/openssl "$prefix/include/"
  cp libcrypto.a "$prefix/lib/"
}

build_libcurl() {
  cd "$work/curl/lib"
  mkdir -p $triple
  # curl's own makefile for mingw (its config-win32.h instead of a configure run). HTTP and HTTPS
  # only; -O1: these builds are for the tests, where the compile time counts.
  CPPFLAGS="-DCURL_DISABLE_DICT -DCURL_DISABLE_FILE -DCURL_DISABLE_FTP -DCURL_DISABLE_GOPHER \
    -DCURL_DISABLE_IMAP -DCURL_DISABLE_LDAP -DCURL_DISABLE_LDAPS -DCURL_DISABLE_MQTT \
    -DCURL_DISABLE_POP3 -DCURL_DISABLE_RTSP -DCURL_DISABLE_SMB -DCURL_DISABLE_SMTP \
    -DCURL_DISABLE_TELNET -DCURL_DISABLE_TFTP -DCURL_DISABLE_NTLM -DCURL_DISABLE_COOKIES \
    -DCURL_DISABLE_ALTSVC -DCURL_DISABLE_HSTS -DCURL_DISABLE_NETRC -DCURL_DISABLE_DOH \
    -DCURL_DISABLE_MIME" CFLAGS=-O1 \
    make -f Makefile.mk -j"$jobs" libcurl.a CFG=-schannel-sspi-ipv6 \
    CC=$triple-gcc-posix AR=$triple-ar >"$work/curl.log" 2>&1
  cp -r ../include/curl "$prefix/include/"
  cp libcurl.a "$prefix/lib/"
}

echo "windows deps: fetching Debian's sources of openssl, curl and cpp-httplib"
for package in openssl curl cpp-httplib; do
  fetch "$package"
done
cp "$work/cpp-httplib/httplib.h" "$prefix/include/"

echo "windows deps: building libcrypto and libcurl for $triple"
# The two builds side by side: each has long single-threaded stretches.
build_libcrypto &
crypto=$!
build_libcurl &
curl=$!
status=0
wait "$crypto" || { echo "!! libcrypto failed; see $work/openssl.log" >&2; status=1; }
wait "$curl" || { echo "!! libcurl failed; see $work/curl.log" >&2; status=1; }
if [ "$status" -ne 0 ]; then
  exit 1
fi
rm -rf "$work"
echo "$recipe" >"$stamp"
