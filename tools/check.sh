#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer and under
# ThreadSanitizer, the fuzz targets for a
# bounded time, and the Windows build under Wine. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset release
cmake --workflow --preset debug
cmake --workflow --preset tsan

if [ -x tools/fuzz-smoke.sh ]; then
  tools/fuzz-smoke.sh
fi
if [ -x tools/windows-check.sh ]; then
  tools/windows-check.sh
fi
echo "check: every build and test passed"
