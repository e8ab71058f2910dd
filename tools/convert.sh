#!/bin/sh
# tools/convert.sh [DATA_ROOT]
#
# Builds tarnpak and the sample generator (the "convert" preset: CMake, make,
# a C++ compiler and libjpeg are all it needs) and converts a data tree into
# snx.pdb and c18.pdb in the current directory. Without DATA_ROOT it converts
# the sample tree in build/sample-data, which it generates on first use, so
# the tool can be tried without game data. The exit code is tarnpak's.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build/convert"
log="$repo/build/convert-build.log"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 4)}

mkdir -p "$repo/build"
# Quiet unless something goes wrong: then the whole build log is shown.
if ! (cd "$repo" && cmake --preset convert && cmake --build --preset convert --parallel "$jobs") >"$log" 2>&1; then
  cat "$log" >&2
  echo "convert.sh: the build failed; the log above is also in $log" >&2
  exit 1
fi

if [ $# -ge 1 ]; then
  root=$1
else
  root="$repo/build/sample-data"
  if [ ! -f "$root/.complete" ]; then
    # Generated beside its final place and renamed when complete, so an
    # interrupted run never leaves a half tree that looks finished.
    rm -rf "$root.partial" "$root"
    "$build/tools/samplegen/tarnpak-samplegen" "$root.partial" --seed 1 >/dev/null
    touch "$root.partial/.complete"
    mv "$root.partial" "$root"
  fi
fi

# tarnpak waits for a key at the end; standard input from /dev/null answers it.
exec "$build/src/tarnpak" "$root" </dev/null
