#!/usr/bin/env bash
# Cross-builds the host libraries for 64-bit Windows with mingw-w64 and runs their tests under Wine,
# headless, in a Wine prefix of their own under the build folder (build/windows unless
# ORVANE_WINDOWS_BUILD names another).
#   [ORVANE_WINDOWS_FULL=0] scripts/windows-tests.sh
# Wine's console host hands pseudo-console output to its pipe only while Wine's own standard input
# is a terminal, so each test program runs inside `script`. Tests of calls Wine lacks or does
# differently skip with the reason when ORVANE_UNDER_WINE is set.
# After the build, clang-tidy checks the sources only the Windows build compiles, as the Linux pass
# does (scripts/host-tidy.sh --since-clean --windows); it tells them apart with the Linux compile
# database of ORVANE_TIDY_LINUX_BUILD (build/test, which ./test builds first), and without one it
# says so and leaves them out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${ORVANE_WINDOWS_BUILD:-build/windows}
suites=(lib_windows_tests pty_windows_tests credentials_windows_tests profiles_tests)
# Built, never run: a message box would wait for a click.
built_only=(orvane_ssh_windows_prompt)
# And the libraries on libcrypto and libcurl, which scripts/windows-deps.sh builds first (once per
# build folder; docs/windows-build.md has what each part costs). ORVANE_WINDOWS_FULL=0 leaves them
# out, for a quick run of the platform layers alone.
if [ "${ORVANE_WINDOWS_FULL:-1}" != 0 ]; then
  scripts/windows-deps.sh
  suites+=(vault_tests cloud_tests ssh_tests ai_tests update_tests main_windows_tests)
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Checks on, no debug information: GNU ld takes twice as long over the test programs' debug
# sections, and nobody reads them under Wine.
cmake --no-warn-unused-cli -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${suites[@]}" "${built_only[@]}"

status=0
linux_build=${ORVANE_TIDY_LINUX_BUILD:-build/test}
if [ -f "$linux_build/compile_commands.json" ]; then
  scripts/host-tidy.sh --since-clean --windows "$build" "$linux_build" || status=1
else
  echo "windows tests: no Linux compile database in $linux_build, so clang-tidy leaves the Windows-only sources out"
fi

export WINEPREFIX="$root/$build/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export ORVANE_UNDER_WINE=1
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.orvane-ready" ]; then
  echo "windows tests: preparing the Wine prefix"
  wineboot --init >/dev/null 2>&1
  # The program needs Windows 10 or later (pseudo consoles).
  wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
  wineserver --wait
  touch "$WINEPREFIX/.orvane-ready"
fi

# The results come from each program's XML report: its standard output must stay on the terminal.
unescape() { sed -e 's/&#x0D;//g' -e 's/&#x0A;/\n    /g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g'; }
reports="$root/$build/reports"
mkdir -p "$reports"
for suite in "${suites[@]}"; do
  exe=$(find "$build/src" -name "$suite.exe" -print -quit)
  report="$reports/$suite.xml"
  rm -f "$report"
  code=0
  timeout 600 script -qec "wine '$exe' --gtest_output=xml:'Z:${report//\//\\}'" /dev/null >/dev/null 2>&1 || code=$?
  if [ ! -f "$report" ]; then
    echo "!! $suite did not finish (exit code $code)"
    status=1
    continue
  fi
  summary=$(grep -m1 -o '<testsuites tests="[0-9]*" failures="[0-9]*"' "$report" | grep -o '[0-9]\+' | paste -sd' ')
  read -r total failures <<<"$summary"
  skipped=$(grep -c '<skipped ' "$report" || true)
  echo "-- $suite: $total tests, $failures failed, $skipped skipped under Wine"
  grep -o '<skipped message="[^"]*"' "$report" | sed -e 's/^<skipped message="[^&]*&#x0A;/   skipped: /' -e 's/"$//' | unescape || true
  if [ "$code" -ne 0 ] || [ "$failures" -ne 0 ]; then
    grep -B1 -o '<failure message="[^"]*"' "$report" | sed -e 's/^<failure message="/   /' -e 's/"$//' | unescape
    echo "!! $suite failed"
    status=1
  fi
done
wineserver --kill || true
exit "$status"
