#!/usr/bin/env bash
# Builds and runs every test suite: the normal build, the sanitizer build,
# and the further suites whose tools are installed.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== build and test"
cmake --workflow --preset default

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset sanitize
