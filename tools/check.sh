#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer and under ThreadSanitizer,
# the lean "convert" build, the installed copies (cmake --install and the Debian
# packages), the fuzz targets for a bounded time, and the Windows build under
# Wine. Stops at the first failure.
#
# It needs the Debian packages below. Run as root, it installs the ones that
# are missing first; otherwise it names them and stops before building.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every Debian package that a build or a test here needs: the one list (CI's
# .ci/run only calls this script).
packages=(
  cmake ninja-build make g++ clang libclang-rt-14-dev    # toolchains; clang for the fuzz targets
  libgtest-dev libgmock-dev googletest libbenchmark-dev  # tests and benchmarks
  libjpeg-dev libpng-dev                            # reference decoder, sample encoder, PNG output of the inspector
  nlohmann-json3-dev                                # JSON output of the inspector
  libpalm-pdb-perl                                  # an independent reader of the databases
  chromium                                          # the report's pages in a real browser
  g++-mingw-w64-x86-64-posix wine64                 # the Windows build and its test run
  dpkg-dev mandoc man-db                            # the Debian packages' dependencies; man pages checked and shown
  time
)

if command -v dpkg-query >/dev/null; then
  missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "check: missing Debian packages: ${missing[*]} (install them, or run tools/check.sh as root)" >&2
      exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
  fi
else
  echo "check: not a Debian system; the packages above are assumed present" >&2
fi

cmake --workflow --preset release
cmake --workflow --preset debug
cmake --workflow --preset tsan
cmake --preset convert >/dev/null
cmake --build --preset convert --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
tools/install-check.sh build/release

if [ -x tools/fuzz-smoke.sh ]; then
  tools/fuzz-smoke.sh
fi
if [ -x tools/windows-check.sh ]; then
  tools/windows-check.sh
fi
echo "check: every build and test passed"
