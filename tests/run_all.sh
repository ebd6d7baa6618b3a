#!/usr/bin/env bash
# Builds and runs every test suite: the normal build, the sanitizer builds,
# and the further suites whose tools are installed.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== build and test"
cmake --workflow --preset default

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset sanitize

echo "== build and test under ThreadSanitizer (the threaded scan and tree search)"
cmake --workflow --preset tsan

echo "== unit tests of the portable build (no SSE2 paths)"
cmake --workflow --preset portable

echo "== fuzz smoke: each fuzz target for a short time on its seed corpus"
bash fuzz/run_smoke.sh

echo "== Windows build (MinGW-w64), tested under Wine"
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -x /usr/lib/wine/wine64 ]; then
    # One Wine prefix for the whole suite, made before the tests start, and
    # one wineserver kept running while they run.
    wine_state=build/windows/wine
    mkdir -p "$wine_state"
    bash cmake/wine-run.sh "$wine_state" --prepare
    windows_status=0
    cmake --workflow --preset windows || windows_status=$?
    bash cmake/wine-run.sh "$wine_state" --stop
    [ "$windows_status" = 0 ] || exit "$windows_status"
else
    echo "skipped: needs x86_64-w64-mingw32-g++-posix and /usr/lib/wine/wine64" \
        "(Debian packages g++-mingw-w64-x86-64-posix and wine64)"
fi
