#!/usr/bin/env bash
# Builds the fuzz targets with clang, seeds each corpus afresh from a small
# generated tree (two scripts, two 64 x 48 pictures with masks), and runs
# every target for a bounded time in parallel. Any crash, sanitizer report,
# leak or timeout fails the step; each target's inputs per second are shown.
#   FUZZ_SECONDS=N  time per target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build "$build"  # CMAKE_BUILD_PARALLEL_LEVEL, when set, bounds the jobs

seeds=$build/seed-tree-small
if [ ! -d "$seeds/c18" ]; then
  "$build/tools/samplegen/tarnpak-samplegen" "$seeds" --seed 7 --small >/dev/null
fi
targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
[ -n "$targets" ] || { echo "fuzz-smoke: no fuzz targets were built" >&2; exit 1; }

pids=()
for target in $targets; do
  name=$(basename "$target")
  corpus=$build/corpus/$name
  rm -rf "$corpus"
  mkdir -p "$corpus"
  "fuzz/seed-$name.sh" "$seeds" "$corpus" "$build" 2>/dev/null || true
  extra=$(cat "fuzz/$name.options" 2>/dev/null || true)
  # shellcheck disable=SC2086  # the options file holds separate flags
  ( "$target" $extra -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/$name-" "$corpus" >"$build/$name.log" 2>&1 \
    && echo "fuzz-smoke: $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$') runs," \
            "$(grep -m1 -o 'stat::average_exec_per_sec: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$') inputs/s, no findings" \
    || { echo "fuzz-smoke: $name FAILED, see $build/$name.log" >&2; tail -n 40 "$build/$name.log" >&2; exit 1; } ) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
